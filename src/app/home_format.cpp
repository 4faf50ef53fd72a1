#include "home_format.h"

#include <cmath>

namespace qrion {

namespace {
constexpr qint64 kKibi = 1024;
constexpr qint64 kMebi = kKibi * kKibi;
} // namespace

QString HomeFormat::speed(qint64 bytesPerSecond)
{
    if (bytesPerSecond < kKibi)
        return QString::number(bytesPerSecond) + QStringLiteral(" Б/с");
    if (bytesPerSecond < kMebi) {
        const auto kibibytes = static_cast<qint64>(std::round(double(bytesPerSecond) / kKibi));
        return QString::number(kibibytes) + QStringLiteral(" КБ/с");
    }
    return QString::number(double(bytesPerSecond) / kMebi, 'f', 1) + QStringLiteral(" МБ/с");
}

QString HomeFormat::expiryDate(const QDateTime &expiresAt)
{
    return expiresAt.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString HomeFormat::subscriptionSubtitle(const std::optional<QDateTime> &expiresAt, qsizetype locations)
{
    const QString count = QString::number(locations);
    if (expiresAt)
        return QStringLiteral("До ") + expiryDate(*expiresAt) + QStringLiteral(" · локаций: ") + count;
    return QStringLiteral("Локаций: ") + count;
}

} // namespace qrion
