#pragma once

#include <QList>
#include <QStringList>

namespace qrion {

// Blocks all outbound IPv6 but loopback (and IPv6 node addresses) while a
// tunnel is up: the adapter and its routes carry IPv4 only, and a router's
// link-local or ULA resolver would otherwise still get name queries. No
// state; failures swallowed.
class DesktopIpv6Guard {
public:
    DesktopIpv6Guard() = delete;

    static QList<QStringList> engageCommands(const QStringList &nodeAddresses);
    static QStringList disengageCommand();
};

} // namespace qrion
