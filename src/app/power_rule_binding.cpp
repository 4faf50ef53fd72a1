#include "power_rule_binding.h"

#include "state/power_rule.h"

namespace qrion {

bool PowerRuleBinding::enabled(bool subscriptionActive, bool busy) const
{
    return PowerRule::enabled(subscriptionActive, busy);
}

int PowerRuleBinding::action(int status) const
{
    if (status < int(VpnStatus::disconnected) || status > int(VpnStatus::error))
        return 0;
    return int(PowerRule::actionFor(static_cast<VpnStatus>(status)));
}

} // namespace qrion
