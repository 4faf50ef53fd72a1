#pragma once

namespace qrion {

class VpnController;

// Hands QML the one controller as the singleton `Vpn` (the module declares
// the type; this gives it its instance). Call before loading any QML; an
// engine gets the controller handed over last (a test runner hands each test
// file's engine a new one).
void registerQmlTypes(VpnController *controller);

} // namespace qrion
