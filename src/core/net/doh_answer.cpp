#include "net/doh_answer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qrion {

std::optional<DohAnswer::Record> DohAnswer::read(const QByteArray &text)
{
    using Json = nlohmann::ordered_json;
    const Json doc = Json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw std::invalid_argument("DoH answer is not a JSON object");
    const auto answers = doc.find("Answer");
    if (answers == doc.end() || answers->is_null())
        return std::nullopt;
    if (!answers->is_array())
        throw std::invalid_argument("DoH \"Answer\" is not a list");
    for (const Json &record : *answers) {
        if (!record.is_object())
            throw std::invalid_argument("DoH answer record is not an object");
        const auto type = record.find("type");
        if (type == record.end() || !type->is_number() || type->get<double>() != 1)
            continue;
        const auto data = record.find("data");
        if (data == record.end() || !data->is_string())
            throw std::invalid_argument("DoH A record without an address");
        int ttl = kDefaultTtl;
        const auto given = record.find("TTL");
        if (given != record.end() && !given->is_null()) {
            if (!given->is_number())
                throw std::invalid_argument("DoH TTL is not a number");
            const double seconds = std::trunc(given->get<double>());
            ttl = static_cast<int>(std::clamp(std::isnan(seconds) ? 0.0 : seconds, double(kMinTtl), double(kMaxTtl)));
        }
        ttl = std::clamp(ttl, kMinTtl, kMaxTtl);
        return Record{QString::fromStdString(data->get<std::string>()), ttl};
    }
    return std::nullopt;
}

} // namespace qrion
