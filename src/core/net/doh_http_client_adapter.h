#pragma once

#include "net/http_client.h"
#include "net/http_transport.h"
#include "net/doh_resolver.h"

#include <chrono>
#include <memory>

class QSslSocket;

namespace qrion {

// The transport under the backend and subscription clients: resolves the
// host through its own DohResolver, connects to the address found, runs TLS
// with the host name for SNI and the certificate check, and speaks a minimal
// HTTP/1.1 itself (one request per connection, the answer read until the
// server closes). A GET is tried three times.
class DohHttpClientAdapter : public HttpTransport {
public:
    static constexpr int kGetAttempts = 3;
    static constexpr std::chrono::milliseconds kRetryPause{600};
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{20'000};

    explicit DohHttpClientAdapter(std::unique_ptr<DohResolver> resolver);

    QCoro::Task<RawResponse> fetch(HttpRequest request) override;

    DohResolver &resolver() const { return *m_resolver; }

private:
    QCoro::Task<QByteArray> exchange(HttpRequest request);

    std::unique_ptr<DohResolver> m_resolver;
};

// Installs a new DohHttpClientAdapter with a new DohResolver of its own as
// the client's transport.
void applyDohResolver(HttpClient &client);

} // namespace qrion
