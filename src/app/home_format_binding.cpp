#include "home_format_binding.h"

#include "state/home_format.h"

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

QString HomeFormatBinding::statusWord(int status) const
{
    if (status < int(VpnStatus::disconnected) || status > int(VpnStatus::error))
        return {};
    return HomeFormat::statusWord(static_cast<VpnStatus>(status));
}

} // namespace qrion
