#include "net/standard_http_transport.h"

#include "net/http_failure.h"
#include "net/loopback_guard.h"
#include "util/signal_latch.h"
#include "net/tls_trust.h"

#include <QDeadlineTimer>
#include <QNetworkReply>

#include <memory>

namespace qrion {
namespace {

using namespace std::chrono_literals;

// Without a limit of its own a phase still ends: Qt's sockets give up by
// themselves, this only keeps the wait finite.
constexpr std::chrono::milliseconds kUnlimited = 24h;

// Qt stops reading the connection while this much waits unread.
constexpr qint64 kReadBufferSize = 64 * 1024;

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        reply->abort();
        reply->deleteLater();
    }
};

} // namespace

QCoro::Task<RawResponse> StandardHttpTransport::fetch(HttpRequest request)
{
    const bool tls = request.url.scheme() == QLatin1String("https");
    LoopbackGuard::check(request.url.host(), static_cast<quint16>(request.url.port(tls ? 443 : 80)),
                         "the standard HTTP transport");
    QNetworkRequest out(request.url);
    for (const auto &[name, value] : request.headers) {
        if (value)
            out.setRawHeader(name.toUtf8(), value->toUtf8());
    }
    if (tls)
        out.setSslConfiguration(TlsTrust::clientConfiguration());

    // A manager of its own keeps no connection for the next request; it
    // outlives the reply, which is freed first.
    std::unique_ptr<QNetworkAccessManager> ownManager;
    if (m_connections == Connections::fresh)
        ownManager = std::make_unique<QNetworkAccessManager>();
    QNetworkAccessManager &manager = ownManager ? *ownManager : m_manager;
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager.sendCustomRequest(out, request.method, request.body));
    reply->setReadBufferSize(kReadBufferSize);

    // Until the connection is secured or the request written the connect
    // limit runs (resolving, connecting, handshake); after that the receive
    // limit covers the rest of the exchange.
    SignalLatch latch;
    latch.watch(reply.get(), &QNetworkReply::finished);
    latch.watch(reply.get(), &QNetworkReply::encrypted);
    latch.watch(reply.get(), &QNetworkReply::requestSent);
    latch.watch(reply.get(), &QNetworkReply::metaDataChanged);
    latch.watch(reply.get(), &QNetworkReply::readyRead);
    // Drained as it arrives, so an endless answer is cut at the limit
    // instead of piling up in the reply.
    QByteArray body;
    const auto take = [&] {
        body += reply->read(request.responseLimit + 1 - body.size());
        if (body.size() > request.responseLimit)
            throw HttpFailure(HttpFailure::Kind::badResponse, QStringLiteral("the server's answer is too large"));
    };
    bool sent = false;
    QDeadlineTimer deadline(request.connectTimeout.value_or(kUnlimited));
    while (!reply->isFinished()) {
        latch.reset();
        const auto remaining = std::chrono::milliseconds(deadline.remainingTime());
        if (!co_await latch.wait(remaining)) {
            if (sent)
                throw HttpFailure(HttpFailure::Kind::receiveTimeout, QStringLiteral("timed out receiving the answer"));
            throw HttpFailure(HttpFailure::Kind::connectionTimeout, QStringLiteral("timed out connecting"));
        }
        take();
        if (!sent && !reply->isFinished()) {
            sent = true;
            deadline = QDeadlineTimer(request.receiveTimeout.value_or(kUnlimited));
        }
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw HttpFailure(HttpFailure::Kind::connectionError,
                          QStringLiteral("connection failed: %1").arg(reply->errorString()));
    }
    take();
    RawResponse response;
    response.statusCode = status.toInt();
    response.body = std::move(body);
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.add(QString::fromLatin1(name), QString::fromLatin1(value).trimmed());
    co_return response;
}

} // namespace qrion
