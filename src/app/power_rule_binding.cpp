/*
 * Forwards both questions to PowerRule, holds no state, and turns the Action it gets back into a
 * string for QML.
 */
#include "power_rule_binding.h"

#include "state/power_rule.h"

namespace qrion {

bool PowerRuleBinding::enabled(bool subscriptionActive, bool busy) const
{
    return PowerRule::enabled(subscriptionActive, busy);
}

QString PowerRuleBinding::action(VpnStatus status) const
{
    switch (PowerRule::actionFor(status)) {
    case PowerRule::Action::connect:
        return QStringLiteral("connect");
    case PowerRule::Action::disconnect:
        return QStringLiteral("disconnect");
    case PowerRule::Action::none:
        // Leaves the switch so the last return also answers for a value outside the enum.
        break;
    }
    return QStringLiteral("none");
}

} // namespace qrion
