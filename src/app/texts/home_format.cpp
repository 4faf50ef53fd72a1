/*
 * Formats traffic rates and subscription details as translated text, in steps of 1024.
 */
#include "home_format.h"

#include <QCoreApplication>

#include <cmath>

namespace qrion {

namespace {
constexpr qint64 kKibi = 1024;
constexpr qint64 kMebi = kKibi * kKibi;
} // namespace

QString HomeFormat::speed(qint64 bytesPerSecond)
{
    if (bytesPerSecond < kKibi)
        return QCoreApplication::translate("HomeFormat", "%1 Б/с").arg(bytesPerSecond);
    if (bytesPerSecond < kMebi) {
        // The conversion to double comes before the division, which would otherwise cut off the
        // fraction: 1536 / 1024 is 1.5 and rounds to 2.
        const auto kibibytes = static_cast<qint64>(std::round(double(bytesPerSecond) / kKibi));
        return QCoreApplication::translate("HomeFormat", "%1 КБ/с").arg(kibibytes);
    }
    return QCoreApplication::translate("HomeFormat", "%1 МБ/с").arg(double(bytesPerSecond) / kMebi, 0, 'f', 1);
}

QString HomeFormat::expiryDate(const QDateTime &expiresAt)
{
    // Local time is applied before the date is cut out: 22:30 UTC on 7 March is already 8 March at
    // UTC+3.
    return expiresAt.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString HomeFormat::subscriptionSubtitle(const std::optional<QDateTime> &expiresAt, qsizetype locations)
{
    // The first arg() fills %1 with the date and the second fills %2, so their order matters.
    if (expiresAt)
        return QCoreApplication::translate("HomeFormat", "До %1 · локаций: %2")
            .arg(expiryDate(*expiresAt))
            .arg(locations);
    return QCoreApplication::translate("HomeFormat", "Локаций: %1").arg(locations);
}

} // namespace qrion
