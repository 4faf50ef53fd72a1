#pragma once

namespace qrion {

class VpnController;

// Hands QML the one controller as the singleton `Vpn` (the module declares
// the type; this gives it its instance). Call once per process, before
// loading any QML.
void registerQmlTypes(VpnController *controller);

} // namespace qrion
