#pragma once

#include "net/http_headers.h"

#include <QByteArray>

namespace qrion {

// An answer as a transport received it, before any status check or decoding.
struct RawResponse {
    QByteArray body;
    int statusCode = 0; // 0 when the status line could not be read
    HttpHeaders headers;
};

} // namespace qrion
