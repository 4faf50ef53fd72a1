/*
 * Translates between QML's numbers and strings and the typed power rule, which makes the
 * decisions. The string from action() is meant to be passed back to enabled(), so both must spell
 * the actions alike.
 */
#include "power_rule_binding.h"

#include "state/power_rule.h"

namespace qrion {

QString PowerRuleBinding::action(int phase, bool trafficBlocked) const
{
    switch (PowerRule::actionFor(static_cast<SessionPhase::Phase>(phase), trafficBlocked)) {
    case PowerRule::Action::connect:
        return QStringLiteral("connect");
    case PowerRule::Action::disconnect:
        return QStringLiteral("disconnect");
    case PowerRule::Action::none:
        break;
    }
    return QStringLiteral("none");
}

bool PowerRuleBinding::enabled(const QString &action, bool subscriptionActive, bool busy) const
{
    // The match is exact: "Connect" or an unknown word stays none.
    PowerRule::Action typed = PowerRule::Action::none;
    if (action == QLatin1String("connect"))
        typed = PowerRule::Action::connect;
    else if (action == QLatin1String("disconnect"))
        typed = PowerRule::Action::disconnect;
    return PowerRule::enabled(typed, subscriptionActive, busy);
}

} // namespace qrion
