#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace qrion {

// One tariff plan as the backend offers it.
struct Plan {
    QString slug;
    QString title;
    qint64 days = 0;
    qint64 priceRub = 0;
    bool isTrial = false;
    qint64 bonusDays = 0;

    // "slug" and "title" are required strings; the numbers accept any JSON
    // number (truncated); a value of the wrong type fails with
    // std::invalid_argument.
    static Plan fromJson(const nlohmann::ordered_json &json);

    bool operator==(const Plan &) const = default;
};

} // namespace qrion
