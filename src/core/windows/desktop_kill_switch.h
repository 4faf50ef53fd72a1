#pragma once

#include "windows/tunnel_timings.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

namespace qrion {

// The firewall kill switch: while engaged, outbound traffic may go only to
// loopback, the local subnet and the proxy nodes. Whether it is engaged is
// the tunnel engine's record; this holds no state. Commands are "netsh"
// argument lists run one after another; each failure is swallowed.
class DesktopKillSwitch {
public:
    DesktopKillSwitch() = delete;

    static QList<QStringList> engageCommands(const QStringList &nodeAddresses);
    static QList<QStringList> disengageCommands();

    static QCoro::Task<> engage(QStringList nodeAddresses, TunnelTimings timings = {});
    static QCoro::Task<> disengage(TunnelTimings timings = {});

private:
    static bool isIp(const QString &text);
};

} // namespace qrion
