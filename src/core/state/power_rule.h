#pragma once

#include "state/label.h"
#include "tunnel/vpn_status.h"

#include <QString>

namespace qrion {

// What the power button does and when it can be used. The tray menu's
// connect item follows the same rule, so both always agree.
class PowerRule {
public:
    enum class Action { none, connect, disconnect };

    PowerRule() = delete;

    // Connected: disconnect. Connecting: nothing (the start runs to its
    // end). Anything else: connect.
    static Action actionFor(VpnStatus status);
    // Usable with a subscription and while no operation runs.
    static bool enabled(bool subscriptionActive, bool busy);
    // The menu's label of the action: disconnect while connected, connect
    // otherwise.
    static Label menuLabel(VpnStatus status);
};

} // namespace qrion
