/*
 * Reads one plan field by field from a JSON object; a field that JsonFields rejects throws, so the
 * caller never receives a half-filled Plan.
 */
#include "backend/plan.h"

#include "util/json_fields.h"

namespace qrion {

Plan Plan::fromJson(const nlohmann::ordered_json &json)
{
    Plan plan;
    plan.slug = JsonFields::string(json, "slug");
    plan.title = JsonFields::string(json, "title");
    plan.days = JsonFields::integer(json, "days");
    plan.priceRub = JsonFields::integer(json, "price_rub");
    plan.isTrial = JsonFields::boolean(json, "is_trial");
    plan.bonusDays = JsonFields::integer(json, "bonus_days");
    return plan;
}

} // namespace qrion
