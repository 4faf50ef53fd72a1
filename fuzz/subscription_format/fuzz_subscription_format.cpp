#include "subscription/subscription_format.h"

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString decoded = qrion::SubscriptionFormat::decode(text);
    for (const QString &line : qrion::SubscriptionFormat::lines(decoded)) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            __builtin_trap();
    }
    qrion::HttpHeaders headers;
    headers.add(QStringLiteral("subscription-userinfo"), text);
    try {
        qrion::SubscriptionFormat::expiry(headers);
    } catch (const std::range_error &) {
    }
    if (!qrion::SubscriptionFormat::withQuery(QStringLiteral("https://s.test/sub"), text).startsWith(
            QStringLiteral("https://s.test/sub?d=")))
        __builtin_trap();
    return 0;
}
