#pragma once

#include "windows/firewall/firewall_filter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qrion::firewall {

// What one start of the tunnel lets through the guards.
struct GuardPlan {
    // Full paths of our own programs: the client, the core, the bridge.
    std::vector<std::string> programs;
    // The proxy nodes' IP addresses.
    std::vector<std::string> nodeAddresses;
    // The tunnel's interface, once the adapter is up.
    std::optional<std::uint32_t> tunnelInterface;
    // The resolvers the tunnel's adapter names: the only ones name queries
    // may reach.
    std::vector<std::string> tunnelDnsServers;

    bool operator==(const GuardPlan &) const = default;
};

// The guards as ordered lists of small named rules, each a few filters. The
// platform and its stand-in are both driven by these lists.
//
// Weights, highest first, so a rule overrides those below it:
//   15 permitLoopback
//   14 permitTunnelDns   the tunnel's resolvers, through the tunnel
//   13 permitOwnPrograms, permitNodes
//   12 blockDns          no other name query, through the tunnel or not
//   11 permitTunInterface
//   10 permitDhcp, permitNdp
//    9 permitLan
//    8 blockIpv6Global
//    0 blockAll          the kill switch proper
class FirewallRules {
public:
    FirewallRules() = delete;

    // The DNS and IPv6 guards, which hold while a tunnel is up.
    static std::vector<Filter> leakGuards(const GuardPlan &plan);
    // The kill switch: everything but our programs, the nodes, the tunnel,
    // the LAN and what keeps the LAN working is blocked.
    static std::vector<Filter> killSwitch(const GuardPlan &plan);

    static std::vector<Filter> permitLoopback();
    static std::vector<Filter> permitTunnelDns(const GuardPlan &plan);
    static std::vector<Filter> permitTunInterface(std::optional<std::uint32_t> interfaceIndex);
    static std::vector<Filter> permitOwnPrograms(const std::vector<std::string> &programs);
    static std::vector<Filter> permitNodes(const std::vector<std::string> &addresses);
    static std::vector<Filter> permitDhcp();
    static std::vector<Filter> permitNdp();
    static std::vector<Filter> blockDns();
    static std::vector<Filter> permitLan();
    static std::vector<Filter> blockIpv6Global();
    static std::vector<Filter> blockAll();

    // The family of an address literal; nothing when it is none.
    static std::optional<Family> familyOf(const std::string &address);
};

} // namespace qrion::firewall
