#pragma once

#include "net/http_request.h"
#include "net/raw_response.h"

#include <QByteArray>

namespace qrion {

// The HTTP/1.1 forms DohHttpClientAdapter writes and reads: one request per
// connection, the answer delimited by the server closing it. Pure functions,
// kept apart from the socket code so they can be fuzzed on their own.
class HttpWire {
public:
    // The request head, CR LF after every line and an empty line at the end.
    static QByteArray requestHead(const HttpRequest &request, qsizetype bodyLength);

    // Splits an answer into status, headers and body, de-chunking the body
    // when a transfer-encoding value names chunked. Fails with HttpFailure
    // (badResponse) without a complete head, and with std::out_of_range when
    // a chunk announces more bytes than remain.
    static RawResponse parse(const QByteArray &bytes);

    // Position of the first CR LF CR LF, or -1.
    static qsizetype indexOfHeaderEnd(const QByteArray &bytes);

    static QByteArray dechunk(const QByteArray &bytes);
};

} // namespace qrion
