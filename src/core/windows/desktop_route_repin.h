#pragma once

#include "windows/tunnel_timings.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <optional>

namespace qrion {

// Where the node host routes point: the adapter that holds the machine's
// default route and its next hop, looked up when the adapter comes up and
// again after every change of the network, and the commands that move the
// routes when it changed.
class DesktopRouteRepin {
public:
    // The next hop ("0.0.0.0" for an on-link route, as on PPPoE) and the
    // interface index of the default route with the lowest cost.
    struct Gateway {
        QString nextHop;
        int interfaceIndex = 0;
        bool operator==(const Gateway &) const = default;
    };

    DesktopRouteRepin() = delete;

    // The gateway DesktopTun's script prints; none when it prints nothing
    // usable or cannot run.
    static QCoro::Task<std::optional<Gateway>> defaultGateway(TunnelTimings timings);
    // The script's output: next hop and interface index, or nothing.
    static std::optional<Gateway> parseGateway(const QString &output);
    // The `route` arguments that move each host route from `from` to `to`:
    // the old route deleted, then the new one added, host by host.
    static QList<QStringList> moveCommands(const QStringList &hosts, const Gateway &from, const Gateway &to);
    // The `route` arguments of one host route through `gateway`, naming
    // its interface.
    static QStringList addCommand(const QString &host, const Gateway &gateway);
};

} // namespace qrion
