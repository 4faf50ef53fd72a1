#include "windows/socks_health_check.h"

#include "net/tls_trust.h"
#include "util/log_categories.h"
#include "util/signal_latch.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace qrion {

QCoro::Task<bool> SocksHealthCheck::passes(quint16 socksPort, LocalProxyAccount account, QString url,
                                           std::chrono::milliseconds limit)
{
    co_return co_await downloads(socksPort, std::move(account), std::move(url), 0, limit);
}

QCoro::Task<bool> SocksHealthCheck::downloads(quint16 socksPort, LocalProxyAccount account, QString url,
                                              qint64 minBytes, std::chrono::milliseconds limit)
{
    // A manager of its own: no connection is reused, so every check goes
    // through the node afresh.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), socksPort, account.user,
                                   account.password));
    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(TlsTrust::clientConfiguration());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(static_cast<int>(limit.count()));
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    SignalLatch finished;
    finished.watch(reply.get(), &QNetworkReply::finished);
    co_await finished.wait(limit);
    if (reply->isRunning()) {
        reply->abort();
        qCDebug(lcHealth) << "check ran out of time";
        co_return false;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        qCDebug(lcHealth) << "check failed:" << status << reply->errorString();
        co_return false;
    }
    const qint64 received = reply->readAll().size();
    if (received < minBytes) {
        qCDebug(lcHealth) << "probe got" << received << "of" << minBytes << "bytes";
        co_return false;
    }
    co_return true;
}

} // namespace qrion
