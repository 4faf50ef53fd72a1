#include "state/power_rule.h"

namespace qrion {

PowerRule::Action PowerRule::actionFor(VpnStatus status)
{
    switch (status) {
    case VpnStatus::connected:
        return Action::disconnect;
    case VpnStatus::connecting:
        return Action::none;
    case VpnStatus::disconnected:
    case VpnStatus::disconnecting:
    case VpnStatus::error:
        break;
    }
    return Action::connect;
}

bool PowerRule::enabled(bool subscriptionActive, bool busy)
{
    return subscriptionActive && !busy;
}

Label PowerRule::menuLabel(VpnStatus status)
{
    return Label(status == VpnStatus::connected ? Label::Kind::disconnectAction : Label::Kind::connectAction);
}

} // namespace qrion
