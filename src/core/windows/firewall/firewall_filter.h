#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qrion::firewall {

enum class Action {
    permit,
    block
};
enum class Family {
    ipv4,
    ipv6
};

// An address prefix: "192.168.0.0" and 16.
struct Prefix {
    std::string address;
    int length = 0;

    bool operator==(const Prefix &) const = default;
};

struct PortRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;

    bool operator==(const PortRange &) const = default;
};

// What a filter matches. An empty list or an unset field matches anything;
// the entries of one list are alternatives (the filtering platform joins
// conditions on one field with "or", on different fields with "and").
struct Conditions {
    // Traffic that stays on the machine.
    bool loopback = false;
    // The local interface, by index.
    std::optional<std::uint32_t> interfaceIndex;
    // Full paths of the programs that send it.
    std::vector<std::string> programs;
    std::vector<Prefix> remoteAddresses;
    // IP protocol numbers (6 TCP, 17 UDP, 58 ICMPv6).
    std::vector<std::uint8_t> protocols;
    std::vector<PortRange> remotePorts;
    std::vector<PortRange> localPorts;
    // ICMP message types; only for ICMP traffic.
    std::optional<PortRange> icmpTypes;

    bool operator==(const Conditions &) const = default;
};

// One filter on outbound connections of one address family, in our own
// sublayer: of the filters there that match, the one of highest weight
// decides.
struct Filter {
    // The rule it belongs to, e.g. "permitLoopback".
    std::string name;
    Family family = Family::ipv4;
    Action action = Action::block;
    // 0 to 15.
    std::uint8_t weight = 0;
    Conditions conditions;
    // A permit that no block of another sublayer overrides (the Windows
    // firewall's included): its action right is cleared.
    bool hard = false;

    bool operator==(const Filter &) const = default;
};

} // namespace qrion::firewall
