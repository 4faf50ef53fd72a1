#pragma once

#include "net/http_transport.h"

#include <QNetworkAccessManager>

namespace qrion {

// The HTTP client's standard transport: Qt's networking with the system
// resolver and certificate checks against TlsTrust's roots.
class StandardHttpTransport : public HttpTransport {
public:
    QCoro::Task<RawResponse> fetch(HttpRequest request) override;

private:
    QNetworkAccessManager m_manager;
};

} // namespace qrion
