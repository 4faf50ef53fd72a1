#pragma once

#include "net/http_request.h"
#include "net/raw_response.h"

#include <QCoroTask>

namespace qrion {

// What carries a request to the server and brings the raw answer back. The
// HTTP client owns one; it can be replaced.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Fails with HttpFailure when no answer could be obtained.
    virtual QCoro::Task<RawResponse> fetch(HttpRequest request) = 0;
};

} // namespace qrion
