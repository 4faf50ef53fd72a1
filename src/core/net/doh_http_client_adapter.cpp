#include "net/doh_http_client_adapter.h"

#include "net/http_failure.h"
#include "util/pause.h"
#include "util/signal_latch.h"
#include "net/socket_connect.h"
#include "net/tls_trust.h"
#include "net/http_wire.h"
#include "util/log_categories.h"

#include <QDeadlineTimer>
#include <QSslSocket>

#include <stdexcept>

namespace qrion {
namespace {

constexpr qint64 kReadBufferSize = 64 * 1024;

// A step of the exchange ran out of its time limit.
class StepTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void failWithSocketError(const QSslSocket &socket)
{
    throw std::runtime_error(socket.errorString().toStdString());
}

bool socketFailed(const QSslSocket &socket)
{
    const auto error = socket.error();
    return error != QAbstractSocket::UnknownSocketError && error != QAbstractSocket::RemoteHostClosedError;
}

QCoro::Task<> handshake(QSslSocket &socket, QString host, std::chrono::milliseconds limit)
{
    SignalLatch latch;
    latch.watch(&socket, &QSslSocket::encrypted);
    latch.watch(&socket, &QAbstractSocket::errorOccurred);
    latch.watch(&socket, &QAbstractSocket::disconnected);
    socket.setSslConfiguration(TlsTrust::clientConfiguration());
    // The name, not the resolved address, is sent for SNI and checked
    // against the certificate.
    socket.setPeerVerifyName(host);
    socket.startClientEncryption();
    if (!co_await latch.wait(limit))
        throw StepTimeout("TLS handshake");
    if (!socket.isEncrypted()) {
        const auto errors = socket.sslHandshakeErrors();
        if (!errors.isEmpty())
            throw std::runtime_error(errors.first().errorString().toStdString());
        failWithSocketError(socket);
    }
}

// Reads until the peer closes; the limit covers the whole answer. Never
// holds more than `maxBytes` and one socket buffer of it.
QCoro::Task<QByteArray> collect(QSslSocket &socket, std::chrono::milliseconds limit, qsizetype maxBytes)
{
    SignalLatch latch;
    latch.watch(&socket, &QIODevice::readyRead);
    latch.watch(&socket, &QAbstractSocket::disconnected);
    latch.watch(&socket, &QAbstractSocket::errorOccurred);
    const QDeadlineTimer deadline(limit);
    QByteArray bytes;
    const auto take = [&] {
        bytes += socket.read(maxBytes + 1 - bytes.size());
        if (bytes.size() > maxBytes)
            throw HttpFailure(HttpFailure::Kind::badResponse, QStringLiteral("the server's answer is too large"));
    };
    for (;;) {
        take();
        if (socketFailed(socket))
            failWithSocketError(socket);
        if (socket.state() == QAbstractSocket::UnconnectedState)
            break;
        latch.reset();
        if (!co_await latch.wait(std::chrono::milliseconds(deadline.remainingTime())))
            throw StepTimeout("read");
    }
    take();
    co_return bytes;
}

HttpFailure classify(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StepTimeout &) {
        return HttpFailure(HttpFailure::Kind::connectionTimeout,
                           QStringLiteral("timed out connecting to the controller"),
                           error);
    } catch (const HttpFailure &failure) {
        return failure;
    } catch (const std::exception &other) {
        return HttpFailure(HttpFailure::Kind::connectionError,
                           QStringLiteral("connection failed (DoH): ") + QString::fromUtf8(other.what()), error);
    } catch (...) {
        return HttpFailure(HttpFailure::Kind::connectionError,
                           QStringLiteral("connection failed (DoH): a failure of unknown type"),
                           error);
    }
}

} // namespace

DohHttpClientAdapter::DohHttpClientAdapter(std::unique_ptr<DohResolver> resolver) : m_resolver(std::move(resolver)) {}

QCoro::Task<RawResponse> DohHttpClientAdapter::fetch(HttpRequest request)
{
    const int attempts = request.method.toUpper() == "GET" ? kGetAttempts : 1;
    std::optional<HttpFailure> lastFailure;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        try {
            const QByteArray bytes = co_await exchange(request);
            if (!bytes.isEmpty() || attempt == attempts)
                co_return HttpWire::parse(bytes);
        } catch (...) {
            lastFailure.emplace(classify(std::current_exception()));
            qCDebug(lcHttp) << "attempt" << attempt << "of" << attempts << "failed:"
                            << HttpFailure::kindName(lastFailure->kind());
        }
        if (attempt < attempts)
            co_await pauseFor(kRetryPause);
    }
    throw *lastFailure;
}

QCoro::Task<QByteArray> DohHttpClientAdapter::exchange(HttpRequest request)
{
    const QUrl url = request.url;
    const auto connectLimit = request.connectTimeout.value_or(kDefaultConnectTimeout);
    const auto readLimit = request.receiveTimeout.value_or(kDefaultConnectTimeout);
    const QString host = url.host();
    const bool tls = url.scheme() == QLatin1String("https");
    const auto port = static_cast<quint16>(url.port(tls ? 443 : 80));

    const QString address = co_await m_resolver->resolve(host);
    QSslSocket socket;
    // Qt stops reading the connection while this much waits unread, so an
    // endless answer cannot grow memory between two wake-ups.
    socket.setReadBufferSize(kReadBufferSize);
    if (!co_await SocketConnect::within(&socket, address, port, connectLimit, "the DoH transport"))
        throw StepTimeout("connect");
    if (tls)
        co_await handshake(socket, host, connectLimit);
    socket.write(HttpWire::requestHead(request, request.body.size()));
    if (!request.body.isEmpty())
        socket.write(request.body);
    socket.flush();
    co_return co_await collect(socket, readLimit, request.responseLimit);
}

void applyDohResolver(HttpClient &client)
{
    client.setTransport(std::make_unique<DohHttpClientAdapter>(std::make_unique<DohResolver>()));
}

} // namespace qrion
