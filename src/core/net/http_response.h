#pragma once

#include "net/http_headers.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace qrion {

// An answer as the HTTP client hands it to its caller.
struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;
    // The decoded body: parsed JSON for a JSON content type (null when
    // empty), otherwise the body text as a JSON string.
    nlohmann::ordered_json data;

    // The body as UTF-8 text, malformed sequences replaced by U+FFFD.
    QString text() const { return QString::fromUtf8(body); }
};

} // namespace qrion
