#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrion {

// What the tunnel engine asks of the machine's IPv4 configuration: the
// default route of this start, the bridge's adapter, its address, metric
// and resolver, and the routes into and around it. On Windows these are
// IP Helper calls made in this process (no tool is started, no text is
// read back); elsewhere a stand-in that acts on the stand-ins' machine as
// strictly as Windows does. Standard library only, so that the Windows side
// links without Qt.
//
// Calls that change something give a Win32 error code: 0 for success,
// kAlreadyExists for a route or address that is there, kNotFound for one
// that is not.
class IpConfig {
public:
    static constexpr std::uint32_t kAccessDenied = 5;
    static constexpr std::uint32_t kInvalidParameter = 87;
    static constexpr std::uint32_t kNotFound = 1168;
    static constexpr std::uint32_t kAlreadyExists = 5010;

    struct Route {
        // Dotted IPv4 texts; a next hop of "0.0.0.0" is on-link.
        std::string destination;
        int prefixLength = 32;
        std::string nextHop;
        std::uint32_t interfaceIndex = 0;
        std::uint32_t metric = 0;

        // Destination, prefix, next hop and interface name one route, as
        // Windows keys it; the metric does not.
        bool sameKey(const Route &other) const;
        bool operator==(const Route &) const = default;
    };

    // The IPv4 default route Windows uses (lowest route plus interface
    // metric over connected interfaces), with an IPv4 address of its
    // interface that connections can be bound to.
    struct DefaultRoute {
        std::string nextHop;
        std::uint32_t interfaceIndex = 0;
        std::string localAddress;
        bool operator==(const DefaultRoute &) const = default;
    };

    virtual ~IpConfig() = default;

    // The implementation of this platform.
    static std::unique_ptr<IpConfig> system();
    // The call's name and arguments as one text, for failure messages.
    static std::string describe(const char *call, const Route &route);
    // A Win32 error code as a short text.
    static std::string errorText(std::uint32_t code);
    // The four bytes of a dotted IPv4 text, in order; nothing for any other
    // text.
    static std::optional<std::array<std::uint8_t, 4>> parseIpv4(const std::string &text);
    static std::string formatIpv4(const std::array<std::uint8_t, 4> &bytes);

    virtual std::optional<DefaultRoute> defaultRoute() = 0;
    // The index of the interface with this alias (compared as Windows does,
    // without regard to case), when it is present.
    virtual std::optional<std::uint32_t> interfaceIndex(const std::string &alias) = 0;
    // Fixes the interface's IPv4 metric (no automatic metric).
    virtual std::uint32_t setInterfaceMetric(std::uint32_t interfaceIndex, std::uint32_t metric) = 0;
    virtual std::uint32_t addAddress(std::uint32_t interfaceIndex, const std::string &address, int prefixLength) = 0;
    // The interface's IPv4 resolvers, replacing any it had.
    virtual std::uint32_t setDnsServers(std::uint32_t interfaceIndex, const std::vector<std::string> &servers) = 0;
    virtual std::uint32_t addRoute(const Route &route) = 0;
    // Deletes exactly this route (destination, prefix, next hop, interface).
    virtual std::uint32_t deleteRoute(const Route &route) = 0;
};

} // namespace qrion
