#pragma once

#include "core_config/local_ports.h"

#include <functional>
#include <optional>

namespace qrion {

// Picks the core's local ports just before it starts. Another proxy client
// may hold the defaults, and Windows keeps port ranges for Hyper-V and NAT
// that nobody may bind: a core given such a port exits at once.
class LocalPortChooser {
public:
    LocalPortChooser() = delete;

    // Binds 127.0.0.1:`port` for TCP, and for UDP too when `withUdp`, and
    // lets go at once; 0 asks the system for any free port. The port bound,
    // or nothing when a bind was refused.
    using Probe = std::function<std::optional<quint16>(quint16 port, bool withUdp)>;

    // Each default that binds, else a port the system offers that none of
    // the others uses; nothing when some port cannot be had. The SOCKS port
    // must bind for UDP as well: the core's SOCKS inbound carries UDP, and
    // Windows reserves UDP ranges apart from TCP ones.
    static std::optional<LocalPorts> choose(const Probe &probe = &bindLoopback);
    // A port the system considers free right now.
    static std::optional<quint16> anyFreePort();

    static std::optional<quint16> bindLoopback(quint16 port, bool withUdp);
};

} // namespace qrion
