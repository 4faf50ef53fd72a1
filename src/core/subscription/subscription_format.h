#pragma once

#include "net/http_headers.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace qrion {

// The pure steps of a subscription fetch: the device-key query, the body
// decoding (Base64 of a link list, or a plain list), the line split and the
// expiry header. Kept apart from the network code so they can be fuzzed.
class SubscriptionFormat {
public:
    // url + ("&" when it already has a "?", else "?") + "d=" + the key as a
    // URI query component.
    static QString withQuery(const QString &url, const QString &deviceKey);

    // The Base64-decoded text (standard or URL-safe alphabet, percent-escaped
    // Base64 characters, padding optional), or the text unchanged when it is
    // not Base64 of valid UTF-8.
    static QString decode(const QString &text);

    // The pieces between runs of line breaks, each trimmed.
    static QStringList lines(const QString &text);

    // The instant of "expire=SECONDS" in the one "subscription-userinfo"
    // header. None when absent, 0 or not a 64-bit number. A repeated header
    // fails (std::runtime_error), as does a time beyond the range of dates
    // (std::range_error).
    static std::optional<QDateTime> expiry(const HttpHeaders &headers);

private:
    static std::optional<QByteArray> base64Bytes(const QString &text);
};

} // namespace qrion
