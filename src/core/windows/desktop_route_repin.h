#pragma once

#include "windows/tunnel_timings.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <optional>

namespace qrion {

// Where the node host routes point: the physical default gateway, looked up
// when the adapter comes up and again after every change of the network,
// and the commands that move the routes when it changed.
class DesktopRouteRepin {
public:
    DesktopRouteRepin() = delete;

    // The gateway DesktopTun's script prints; none when it prints nothing or cannot run.
    static QCoro::Task<std::optional<QString>> physicalGateway(TunnelTimings timings);
    // The `route` arguments that move each host route from `from` to `to`:
    // the old route deleted, then the new one added, host by host.
    static QList<QStringList> moveCommands(const QStringList &hosts, const QString &from, const QString &to);
    // The `route` arguments of one host route through `gateway`.
    static QStringList addCommand(const QString &host, const QString &gateway);
};

} // namespace qrion
