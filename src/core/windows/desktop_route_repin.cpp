#include "windows/desktop_route_repin.h"

namespace qrion {

std::optional<DesktopRouteRepin::Gateway> DesktopRouteRepin::defaultGateway(IpConfig &ipConfig)
{
    const std::optional<IpConfig::DefaultRoute> route = ipConfig.defaultRoute();
    if (!route || route->interfaceIndex == 0)
        return std::nullopt;
    return Gateway{QString::fromStdString(route->nextHop), static_cast<int>(route->interfaceIndex),
                   QString::fromStdString(route->localAddress)};
}

IpConfig::Route DesktopRouteRepin::hostRoute(const QString &host, const Gateway &gateway)
{
    return IpConfig::Route{host.toStdString(), 32, gateway.nextHop.toStdString(),
                           static_cast<std::uint32_t>(gateway.interfaceIndex), 1};
}

} // namespace qrion
