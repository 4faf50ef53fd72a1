/*
 * Computes the home screen's texts from plain values, looking each pattern up under the
 * "HomeTexts" context.
 */
#include "home_texts.h"

#include <QCoreApplication>

#include <cmath>

namespace qrion {

namespace {
constexpr qint64 kKibi = 1024;
constexpr qint64 kMebi = kKibi * kKibi;
} // namespace

QString HomeTexts::speed(qint64 bytesPerSecond)
{
    // Rates from 0 to 1023 stay in bytes, and 1024 is the first shown as "1 КБ/с".
    if (bytesPerSecond < kKibi)
        return QCoreApplication::translate("HomeTexts", "%1 Б/с").arg(bytesPerSecond);
    if (bytesPerSecond < kMebi) {
        const auto kibibytes = static_cast<qint64>(std::round(double(bytesPerSecond) / kKibi));
        return QCoreApplication::translate("HomeTexts", "%1 КБ/с").arg(kibibytes);
    }
    // One decimal is kept here: 1572864 / 1048576 gives "1.5".
    return QCoreApplication::translate("HomeTexts", "%1 МБ/с").arg(double(bytesPerSecond) / kMebi, 0, 'f', 1);
}

QString HomeTexts::expiryDate(const QDateTime &expiresAt)
{
    // The fixed pattern keeps the day the same in any locale; an invalid time gives an empty
    // string.
    return expiresAt.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString HomeTexts::subscriptionSubtitle(const std::optional<QDateTime> &expiresAt, qsizetype locations)
{
    // Without an expiry the sentence is a separate source text, so no empty date is left in it.
    if (expiresAt)
        return QCoreApplication::translate("HomeTexts", "До %1 · локаций: %2")
            .arg(expiryDate(*expiresAt))
            .arg(locations);
    return QCoreApplication::translate("HomeTexts", "Локаций: %1").arg(locations);
}

} // namespace qrion
