#pragma once

#include "windows/desktop_xray_tunnel.h"

#include <memory>

namespace qrion {

// The tunnel engine of this platform, with its turn reserved for the
// removal of what an earlier run left behind: nothing it is asked to do
// runs before `removeLeftoverRules` has been called and has finished.
std::unique_ptr<DesktopXrayTunnel> createVpnTunnel();

} // namespace qrion
