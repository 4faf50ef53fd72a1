/*
 * Passes each value from QML to the shared text helpers and returns their string, so no wording is
 * made here.
 */
#include "home_format_binding.h"

#include "home_texts.h"
#include "state/label.h"

namespace qrion {

QString HomeFormatBinding::speed(qint64 bytesPerSecond) const
{
    return HomeTexts::speed(bytesPerSecond);
}

QString HomeFormatBinding::expiryDate(const QDateTime &expiresAt) const
{
    return HomeTexts::expiryDate(expiresAt);
}

QString HomeFormatBinding::subscriptionSubtitle(const QDateTime &expiresAt, int locations) const
{
    // The helper takes the expiry as an optional, so an invalid date goes in as nullopt rather
    // than as a date.
    return HomeTexts::subscriptionSubtitle(expiresAt.isValid() ? std::optional<QDateTime>(expiresAt) : std::nullopt,
                                           locations);
}

QString HomeFormatBinding::statusWord(VpnStatus status) const
{
    return Label::statusWord(status).text();
}

} // namespace qrion
