#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace qrion {

// One tariff plan as the backend offers it.
struct Plan {
    QString slug;
    QString title;
    int days = 0;
    int priceRub = 0;
    bool isTrial = false;
    int bonusDays = 0;

    // "slug" and "title" are required strings; the numbers accept any JSON
    // number (truncated); a value of the wrong type fails with
    // std::invalid_argument.
    static Plan fromJson(const nlohmann::ordered_json &json);

    bool operator==(const Plan &) const = default;
};

} // namespace qrion
