/*
 * Turns each JSON answer of the backend into a typed record, leaving field lookup and type checks
 * to JsonFields. ApiClient passes in the response body and returns the record to its own caller.
 * The readers share no state and can be called in any order; a body that lacks a required field
 * ends in an exception, not in a partly filled record.
 */
#include "backend/api_answers.h"

#include "util/json_fields.h"

#include <stdexcept>

namespace qrion {

ApiAnswers::Registration ApiAnswers::registration(const Json &body)
{
    return {JsonFields::string(body, "account_token"), JsonFields::string(body, "sub_url")};
}

ApiAnswers::AccountState ApiAnswers::accountState(const Json &body)
{
    return {JsonFields::isTrue(body, "active"), JsonFields::isTrue(body, "auto_renew"),
            JsonFields::stringIfAny(body, "sub_url"), JsonFields::isTrue(body, "trial_used")};
}

QString ApiAnswers::payUrl(const Json &body)
{
    return JsonFields::string(body, "pay_url");
}

ApiAnswers::LinkState ApiAnswers::linkState(const Json &body)
{
    return {JsonFields::stringIfAny(body, "email"), JsonFields::isTrue(body, "telegram_linked")};
}

ApiAnswers::PlanList ApiAnswers::planList(const Json &body)
{
    const Json &object = JsonFields::object(body, "answer");
    const auto plans = object.find("plans");
    // An empty array passes and gives an empty plan list; an absent one throws.
    if (plans == object.end() || !plans->is_array())
        throw std::invalid_argument("\"plans\" must be a list");
    PlanList out;
    // One plan that Plan::fromJson rejects fails the whole answer.
    for (const Json &plan : *plans)
        out.plans.append(Plan::fromJson(JsonFields::object(plan, "plan")));
    const auto gateways = object.find("gateways");
    out.cardEnabled = gateways != object.end() && JsonFields::isTrue(*gateways, "card");
    // A "legal" that is not an object is ignored and out.legal stays empty, so ApiClient::plans()
    // leaves the texts alone.
    const auto legal = object.find("legal");
    if (legal != object.end() && legal->is_object()) {
        out.legal = LegalUpdate{JsonFields::nullableString(*legal, "disclaimer_key"),
                                JsonFields::nullableString(*legal, "purpose_short"),
                                JsonFields::nullableString(*legal, "disclaimer_rest")};
    }
    return out;
}

ApiAnswers::SupportReply ApiAnswers::supportReply(const Json &body)
{
    return {JsonFields::stringIfAny(body, "reply"),
            JsonFields::stringIfAny(body, "sub_url")};
}

bool ApiAnswers::supportEnabled(const Json &body)
{
    return JsonFields::isTrue(body, "ai_enabled");
}

} // namespace qrion
