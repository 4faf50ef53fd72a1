// Calls every operation of the IP Helper layer, so that each Win32 function
// it uses must link.
#include "windows/ip_config.h"

#include <cstdio>

int wmain()
{
    const std::unique_ptr<qrion::IpConfig> config = qrion::IpConfig::system();
    const auto route = config->defaultRoute();
    const auto adapter = config->interfaceIndex("wintun");
    const std::uint32_t index = adapter.value_or(0);
    const qrion::IpConfig::Route half{"0.0.0.0", 1, "10.0.85.1", index, 1};
    const std::uint32_t results[] = {
        config->setInterfaceMetric(index, 1),
        config->addAddress(index, "10.0.85.2", 24),
        config->setDnsServers(index, {"1.1.1.1"}),
        config->addRoute(half),
        config->deleteRoute(half),
    };
    for (const std::uint32_t result : results)
        std::printf("%s\n", qrion::IpConfig::errorText(result).c_str());
    std::printf("%s\n", route ? route->nextHop.c_str() : "no default route");
    return 0;
}
