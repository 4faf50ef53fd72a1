#include "subscription/subscription_format.h"

#include <cstdint>
#include <stdexcept>

namespace {

// Every character of a Base64 body may come percent-escaped: the escaped
// form decodes to the same text.
void checkEscapedForm(const QString &text, const QString &decoded)
{
    if (decoded == text || text.contains(QLatin1Char('%')))
        return;
    QString escaped;
    for (const QChar c : text) {
        // What decoded is Base64 apart from white space, which is dropped.
        if (c.unicode() > 0x7f || !(c.isLetterOrNumber() || QStringLiteral("+/=-_").contains(c)))
            continue;
        escaped += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
    if (qrion::SubscriptionFormat::decode(escaped) != decoded)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString decoded = qrion::SubscriptionFormat::decode(text);
    checkEscapedForm(text, decoded);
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
