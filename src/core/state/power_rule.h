#pragma once

#include "state/label.h"
#include "state/session_phase.h"

#include <QString>

namespace qrion {

// What the power button does and when it can be used. The tray menu's
// connect item follows the same rule, so both always agree.
class PowerRule {
public:
    enum class Action {
        none,
        connect,
        disconnect
    };

    PowerRule() = delete;

    // Whatever runs (a start, a pause before an attempt, an attempt, a
    // re-apply, a live tunnel) is stopped; so is a block left in force.
    // Nothing while a stop runs; connect otherwise.
    static Action actionFor(SessionPhase::Phase phase, bool trafficBlocked);
    // A stop is always there to take; a connect needs a subscription and
    // no operation of the user's running.
    static bool enabled(Action action, bool subscriptionActive, bool busy);
    // The menu's label of the action.
    static Label menuLabel(Action action);
};

} // namespace qrion
