#pragma once

#include "windows/network_journal.h"
#include "windows/tunnel_timings.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <optional>

namespace qrion {

// The firewall kill switch: while engaged, the policy blocks outbound
// traffic, and only what goes through the tunnel (its own address as the
// local address), loopback, the local subnet and the proxy nodes may leave;
// name queries (53, 853) leave only through the tunnel, since Windows' own
// rule would let the DNS client out to every adapter's resolver. The
// policy each profile had before the first engagement is remembered in the
// journal and put back when it lifts. Whether it is engaged is the tunnel
// engine's record. Commands are "netsh" argument lists run one after
// another; each failure is swallowed.
class DesktopKillSwitch {
public:
    DesktopKillSwitch() = delete;

    // `previousPolicies`: the domain, private and public policies to keep
    // the inbound part of.
    static QList<QStringList> engageCommands(const QStringList &nodeAddresses, const QStringList &previousPolicies);
    // Puts `previousPolicies` back when given; removes the rules.
    static QList<QStringList> disengageCommands(const std::optional<QStringList> &previousPolicies);
    static QStringList policyQuery();
    // The three profiles' policies from `netsh advfirewall show allprofiles
    // firewallpolicy`, in lower case; nothing when it does not list three.
    static std::optional<QStringList> parsePolicies(const QString &output);

    static QCoro::Task<> engage(QStringList nodeAddresses, NetworkJournal journal, TunnelTimings timings = {});
    static QCoro::Task<> disengage(NetworkJournal journal, TunnelTimings timings = {});

private:
    static bool isIp(const QString &text);
    static QList<QStringList> policyCommands(const QStringList &policies);
};

} // namespace qrion
