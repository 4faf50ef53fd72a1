#pragma once

#include "windows/ip_config.h"

#include <QString>

#include <optional>

namespace qrion {

// Where the node host routes point: the interface that holds the machine's
// default route and its next hop, looked up when a start begins and again
// after every change of the network.
class DesktopRouteRepin {
public:
    // The next hop ("0.0.0.0" for an on-link route, as on PPPoE), the
    // interface index of the default route with the lowest cost, and an
    // IPv4 address of that interface (empty when it has none).
    struct Gateway {
        QString nextHop;
        int interfaceIndex = 0;
        QString localAddress;
        bool operator==(const Gateway &) const = default;
    };

    DesktopRouteRepin() = delete;

    static std::optional<Gateway> defaultGateway(IpConfig &ipConfig);
    // The host route of one node address through `gateway`.
    static IpConfig::Route hostRoute(const QString &host, const Gateway &gateway);
};

} // namespace qrion
