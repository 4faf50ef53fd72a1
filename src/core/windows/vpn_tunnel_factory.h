#pragma once

#include "tunnel/vpn_tunnel.h"

#include <memory>

namespace qrion {

// The tunnel engine of this platform.
std::unique_ptr<VpnTunnel> createVpnTunnel();

} // namespace qrion
