#pragma once

#include "windows/tunnel_timings.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

namespace qrion {

// Blocks outbound traffic to global IPv6 addresses while a tunnel is up:
// the adapter and its routes carry IPv4 only. No state; failures swallowed.
class DesktopIpv6Guard {
public:
    DesktopIpv6Guard() = delete;

    static QList<QStringList> engageCommands();
    static QStringList disengageCommand();

    static QCoro::Task<> engage(TunnelTimings timings = {});
    static QCoro::Task<> disengage(TunnelTimings timings = {});
};

} // namespace qrion
