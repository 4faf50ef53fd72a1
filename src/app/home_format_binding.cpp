#include "home_format_binding.h"

#include "home_format.h"
#include "state/label.h"
#include "russian_plural.h"

namespace qrion {

QString HomeFormatBinding::speed(qint64 bytesPerSecond) const
{
    return HomeFormat::speed(bytesPerSecond);
}

QString HomeFormatBinding::expiryDate(const QDateTime &expiresAt) const
{
    return HomeFormat::expiryDate(expiresAt);
}

QString HomeFormatBinding::subscriptionSubtitle(const QDateTime &expiresAt, int locations) const
{
    return HomeFormat::subscriptionSubtitle(
        expiresAt.isValid() ? std::optional<QDateTime>(expiresAt) : std::nullopt, locations);
}

QString HomeFormatBinding::statusWord(VpnStatus status) const
{
    return Label::statusWord(status).text();
}

QString HomeFormatBinding::count(qint64 count, const QString &one, const QString &few, const QString &many) const
{
    return russianCount(count, one, few, many);
}

QString HomeFormatBinding::plural(qint64 count, const QString &one, const QString &few, const QString &many) const
{
    return russianPlural(count, one, few, many);
}

} // namespace qrion
