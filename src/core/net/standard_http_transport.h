#pragma once

#include "net/http_transport.h"

#include <QNetworkAccessManager>

namespace qrion {

// The HTTP client's standard transport: Qt's networking with the system
// resolver and certificate checks against TlsTrust's roots.
class StandardHttpTransport : public HttpTransport {
public:
    enum class Connections {
        reused, // kept alive between requests, as Qt does
        fresh,  // every request opens its own
    };

    explicit StandardHttpTransport(Connections connections = Connections::reused) : m_connections(connections) {}

    QCoro::Task<RawResponse> fetch(HttpRequest request) override;

private:
    Connections m_connections;
    QNetworkAccessManager m_manager;
};

} // namespace qrion
