#include "windows/firewall/firewall_rules.h"

#include <algorithm>

namespace qrion::firewall {
namespace {

constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kUdp = 17;
constexpr std::uint8_t kIcmpv6 = 58;

Filter filter(std::string name, Family family, Action action, std::uint8_t weight, Conditions conditions)
{
    return Filter{std::move(name), family, action, weight, std::move(conditions)};
}

// Permits of `conditions` to each address literal as itself, one filter per
// family that has any; names are no addresses and are left out.
std::vector<Filter> permitsTo(const std::string &name, std::uint8_t weight, const Conditions &conditions,
                              const std::vector<std::string> &addresses)
{
    Conditions v4 = conditions;
    Conditions v6 = conditions;
    for (const std::string &address : addresses) {
        const std::optional<Family> family = FirewallRules::familyOf(address);
        if (family == Family::ipv4)
            v4.remoteAddresses.push_back({address, 32});
        else if (family == Family::ipv6)
            v6.remoteAddresses.push_back({address, 128});
    }
    std::vector<Filter> filters;
    if (!v4.remoteAddresses.empty())
        filters.push_back(filter(name, Family::ipv4, Action::permit, weight, std::move(v4)));
    if (!v6.remoteAddresses.empty())
        filters.push_back(filter(name, Family::ipv6, Action::permit, weight, std::move(v6)));
    return filters;
}

// The same filter for IPv4 and IPv6.
std::vector<Filter> both(const std::string &name, Action action, std::uint8_t weight, const Conditions &conditions)
{
    return {filter(name, Family::ipv4, action, weight, conditions),
            filter(name, Family::ipv6, action, weight, conditions)};
}

void append(std::vector<Filter> &to, std::vector<Filter> filters)
{
    to.insert(to.end(), std::make_move_iterator(filters.begin()), std::make_move_iterator(filters.end()));
}

} // namespace

std::optional<Family> FirewallRules::familyOf(const std::string &address)
{
    if (address.find(':') != std::string::npos)
        return Family::ipv6;
    int parts = 0;
    std::size_t start = 0;
    while (start <= address.size()) {
        const std::size_t dot = std::min(address.find('.', start), address.size());
        const std::string part = address.substr(start, dot - start);
        if (part.empty() || part.size() > 3
            || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })
            || std::stoi(part) > 255)
            return std::nullopt;
        ++parts;
        start = dot + 1;
    }
    return parts == 4 ? std::optional(Family::ipv4) : std::nullopt;
}

std::vector<Filter> FirewallRules::permitLoopback()
{
    Conditions loopback;
    loopback.loopback = true;
    return both("permitLoopback", Action::permit, 15, loopback);
}

std::vector<Filter> FirewallRules::permitTunInterface(std::optional<std::uint32_t> interfaceIndex)
{
    if (!interfaceIndex)
        return {};
    Conditions tunnel;
    tunnel.interfaceIndex = interfaceIndex;
    return both("permitTunInterface", Action::permit, 11, tunnel);
}

std::vector<Filter> FirewallRules::permitTunnelDns(const GuardPlan &plan)
{
    if (!plan.tunnelInterface)
        return {};
    Conditions dns;
    dns.interfaceIndex = plan.tunnelInterface;
    dns.protocols = {kUdp, kTcp};
    dns.remotePorts = {{53, 53}, {853, 853}};
    return permitsTo("permitTunnelDns", 14, dns, plan.tunnelDnsServers);
}

std::vector<Filter> FirewallRules::permitOwnPrograms(const std::vector<std::string> &programs)
{
    if (programs.empty())
        return {};
    Conditions own;
    own.programs = programs;
    // Hard: a block rule or block-outbound policy of the Windows firewall
    // must not cut the core off from its nodes or the client from its
    // backend while our block holds everything else.
    std::vector<Filter> filters = both("permitOwnPrograms", Action::permit, 13, own);
    for (Filter &filter : filters)
        filter.hard = true;
    return filters;
}

std::vector<Filter> FirewallRules::permitNodes(const std::vector<std::string> &addresses)
{
    return permitsTo("permitNodes", 13, {}, addresses);
}

std::vector<Filter> FirewallRules::permitDhcp()
{
    Conditions v4;
    v4.protocols = {kUdp};
    v4.localPorts = {{68, 68}};
    v4.remotePorts = {{67, 67}};
    Conditions v6;
    v6.protocols = {kUdp};
    v6.localPorts = {{546, 546}};
    v6.remotePorts = {{547, 547}};
    return {filter("permitDhcp", Family::ipv4, Action::permit, 10, v4),
            filter("permitDhcp", Family::ipv6, Action::permit, 10, v6)};
}

std::vector<Filter> FirewallRules::permitNdp()
{
    // Router solicitation and advertisement, neighbour solicitation and
    // advertisement, redirect: without them IPv6 on the LAN stops working.
    Conditions ndp;
    ndp.protocols = {kIcmpv6};
    ndp.icmpTypes = PortRange{133, 137};
    return {filter("permitNdp", Family::ipv6, Action::permit, 10, ndp)};
}

std::vector<Filter> FirewallRules::blockDns()
{
    // Windows asks every adapter's resolver at once; only the tunnel's may
    // hear the names (permitTunnelDns weighs more), not even another
    // resolver reached through the tunnel (the provider's, by its routes).
    Conditions dns;
    dns.protocols = {kUdp, kTcp};
    dns.remotePorts = {{53, 53}, {853, 853}};
    return both("blockDns", Action::block, 12, dns);
}

std::vector<Filter> FirewallRules::permitLan()
{
    Conditions v4;
    v4.remoteAddresses = {{"10.0.0.0", 8},     {"172.16.0.0", 12}, {"192.168.0.0", 16},
                          {"169.254.0.0", 16}, {"224.0.0.0", 4},   {"255.255.255.255", 32}};
    Conditions v6;
    v6.remoteAddresses = {{"fe80::", 10}, {"fc00::", 7}, {"ff00::", 8}};
    return {filter("permitLan", Family::ipv4, Action::permit, 9, v4),
            filter("permitLan", Family::ipv6, Action::permit, 9, v6)};
}

std::vector<Filter> FirewallRules::blockIpv6Global()
{
    // The tunnel carries IPv4 only: global IPv6 would go around it.
    Conditions global;
    global.remoteAddresses = {{"2000::", 3}};
    return {filter("blockIpv6Global", Family::ipv6, Action::block, 8, global)};
}

std::vector<Filter> FirewallRules::blockAll()
{
    return both("blockAll", Action::block, 0, {});
}

std::vector<Filter> FirewallRules::leakGuards(const GuardPlan &plan)
{
    std::vector<Filter> filters;
    append(filters, permitLoopback());
    append(filters, permitTunnelDns(plan));
    append(filters, permitTunInterface(plan.tunnelInterface));
    append(filters, permitOwnPrograms(plan.programs));
    append(filters, permitNodes(plan.nodeAddresses));
    append(filters, blockDns());
    append(filters, blockIpv6Global());
    return filters;
}

std::vector<Filter> FirewallRules::killSwitch(const GuardPlan &plan)
{
    std::vector<Filter> filters;
    append(filters, permitLoopback());
    append(filters, permitTunnelDns(plan));
    append(filters, permitTunInterface(plan.tunnelInterface));
    append(filters, permitOwnPrograms(plan.programs));
    append(filters, permitNodes(plan.nodeAddresses));
    append(filters, permitDhcp());
    append(filters, permitNdp());
    append(filters, blockDns());
    append(filters, permitLan());
    append(filters, blockAll());
    return filters;
}

} // namespace qrion::firewall
