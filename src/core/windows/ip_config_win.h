#pragma once

#include "windows/ip_config.h"

namespace qrion {

// The IP Helper API of this process: no tool is started and no text is
// parsed. Built on Windows only.
class IpConfigWin : public IpConfig {
public:
    std::optional<DefaultRoute> defaultRoute() override;
    std::optional<std::uint32_t> interfaceIndex(const std::string &alias) override;
    std::uint32_t setInterfaceMetric(std::uint32_t interfaceIndex, std::uint32_t metric) override;
    std::uint32_t addAddress(std::uint32_t interfaceIndex, const std::string &address, int prefixLength) override;
    // SetInterfaceDnsSettings where Windows has it (10, version 2004 on),
    // else the interface's "NameServer" value under Tcpip's parameters.
    std::uint32_t setDnsServers(std::uint32_t interfaceIndex, const std::vector<std::string> &servers) override;
    std::uint32_t addRoute(const Route &route) override;
    std::uint32_t deleteRoute(const Route &route) override;
};

} // namespace qrion
