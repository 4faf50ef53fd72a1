/*
 * Derives the power action from the session phase and the traffic block, then whether it can be
 * used and how the menu words it.
 */
#include "state/power_rule.h"

namespace qrion {

PowerRule::Action PowerRule::actionFor(SessionPhase::Phase phase, bool trafficBlocked)
{
    using Phase = SessionPhase::Phase;
    switch (phase) {
    case Phase::starting:
    case Phase::connected:
    case Phase::switching:
    case Phase::reapplying:
        return Action::disconnect;
    case Phase::stopping:
        return Action::none;
    case Phase::idle:
    case Phase::failed:
        break;
    }
    // Reached when idle or failed: a block still in force makes the action disconnect, not
    // connect.
    return trafficBlocked ? Action::disconnect : Action::connect;
}

bool PowerRule::enabled(Action action, bool subscriptionActive, bool busy)
{
    switch (action) {
    case Action::none:
        return false;
    case Action::disconnect:
        return true;
    case Action::connect:
        break;
    }
    return subscriptionActive && !busy;
}

Label PowerRule::menuLabel(Action action)
{
    // The action none also gets the connect label, while enabled() returns false for it.
    return Label(action == Action::disconnect ? Label::Kind::disconnectAction : Label::Kind::connectAction);
}

} // namespace qrion
