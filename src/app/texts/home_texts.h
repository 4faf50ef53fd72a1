#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace qrion {

// Texts of the home screen that are computed from values rather than fixed.
class HomeTexts {
public:
    HomeTexts() = delete;

    // A traffic rate in bytes per second: "512 Б/с", "12 КБ/с", "1.5 МБ/с".
    static QString speed(qint64 bytesPerSecond);

    // The calendar day of an expiry in local time, as 2025-03-07.
    static QString expiryDate(const QDateTime &expiresAt);

    // The subscription card's subtitle: the expiry day when there is one, and
    // the number of locations.
    static QString subscriptionSubtitle(const std::optional<QDateTime> &expiresAt, qsizetype locations);
};

} // namespace qrion
