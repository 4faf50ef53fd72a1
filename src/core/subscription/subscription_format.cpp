/*
 * Holds the text steps around a subscription request, none of which does any I/O. withQuery()
 * prepares the address beforehand; afterwards the body goes through decode() and then lines(),
 * while expiry() reads the response headers independently. decode() relies on base64Bytes() being
 * strict: whatever that rejects is taken to be a plain link list and passed on untouched.
 */
#include "subscription/subscription_format.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cctype>
#include <stdexcept>

namespace qrion {
namespace {

// The largest instant a date-time can hold: 8.64e15 ms after 1970.
constexpr qint64 kMaxSeconds = 8'640'000'000'000LL;

bool isBase64Char(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('/');
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

QString SubscriptionFormat::withQuery(const QString &url, const QString &deviceKey)
{
    // Works on UTF-8 bytes, not characters, so "a b/ü" becomes "a+b%2F%C3%BC".
    QByteArray encoded;
    for (const char byte : deviceKey.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        // The test below 0x80 keeps a locale in which isalnum() accepts high bytes from letting
        // them through unescaped.
        if (std::isalnum(c) && c < 0x80)
            encoded += byte;
        else if (c == '-' || c == '.' || c == '_' || c == '~')
            encoded += byte;
        else if (c == ' ')
            encoded += '+';
        else
            encoded += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
    }
    const QChar separator = url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return url + separator + QStringLiteral("d=") + QString::fromLatin1(encoded);
}

// Normalizes to the standard alphabet with full padding, then decodes strictly. Returns nothing at
// the first character that does not fit; empty input gives empty bytes, not a failure.
std::optional<QByteArray> SubscriptionFormat::base64Bytes(const QString &text)
{
    QString normalized;
    normalized.reserve(text.size());
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            // Any character of either alphabet may come percent-escaped.
            bool ok = false;
            const QString escape = text.mid(i + 1, 2);
            // Both digits are checked first because toInt() also accepts signs and spaces. An
            // escape cut off by the end of the text fails the size test.
            const int code = escape.size() == 2 && isHexDigit(escape.at(0)) && isHexDigit(escape.at(1))
                ? escape.toInt(&ok, 16)
                : -1;
            if (!ok || !(isBase64Char(QChar(code)) || code == '=' || code == '-' || code == '_'))
                return std::nullopt;
            c = QChar(code);
            // Skips the two hex digits; the loop's own increment steps past the "%".
            i += 2;
        }
        if (c == QLatin1Char('-')) {
            c = QLatin1Char('+');
        } else if (c == QLatin1Char('_')) {
            c = QLatin1Char('/');
        }
        if (c == QLatin1Char('=')) {
            ++padding;
        } else if (!isBase64Char(c) || padding > 0) {
            return std::nullopt; // outside the alphabet, or data after padding
        }
        normalized += c;
    }
    if (padding > 2)
        return std::nullopt;
    // Padding may be left out entirely but not in part: "YQ==" and "YQ" both decode to "a", while
    // "YQ=" is rejected.
    if (padding > 0 && normalized.size() % 4 != 0)
        return std::nullopt;
    // One leftover character carries only 6 bits, less than a byte, so no valid input has this
    // length.
    if (normalized.size() % 4 == 1)
        return std::nullopt;
    while (normalized.size() % 4 != 0)
        normalized += QLatin1Char('=');
    const auto decoded =
        QByteArray::fromBase64Encoding(normalized.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

QString SubscriptionFormat::decode(const QString &text)
{
    // Base64 bodies are often wrapped, and base64Bytes() rejects white space. It is stripped from
    // a copy only, so that a plain list returned below keeps the line breaks lines() needs.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    QString compact = text;
    compact.remove(whiteSpace);
    const std::optional<QByteArray> bytes = base64Bytes(compact);
    // A list of links ends up here because ":" is outside the Base64 alphabet.
    if (!bytes)
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(*bytes);
    return utf8.hasError() ? text : decoded;
}

QStringList SubscriptionFormat::lines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QStringList out;
    // A run of breaks counts as one separator, but a break at the very start or end still yields
    // an empty piece: "\na" gives "" and "a". Callers must tolerate empty lines.
    for (const QString &piece : text.split(breaks))
        out << piece.trimmed();
    return out;
}

std::optional<QDateTime> SubscriptionFormat::expiry(const HttpHeaders &headers)
{
    const std::optional<QString> info = headers.value(QStringLiteral("subscription-userinfo"));
    if (!info)
        return std::nullopt;
    static const QRegularExpression expire(QStringLiteral("expire=(\\d+)"));
    const QRegularExpressionMatch match = expire.match(*info);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = match.captured(1).toLongLong(&ok, 10);
    if (!ok || seconds == 0)
        return std::nullopt;
    // Must come before the multiplication: up to this bound seconds * 1000 is at most 8.64e15 and
    // fits in a qint64, while a larger 64-bit value could overflow.
    if (seconds > kMaxSeconds)
        throw std::range_error("subscription expiry beyond the range of dates");
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime);
}

} // namespace qrion
