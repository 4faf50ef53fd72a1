/*
 * Finds the public IPv4 address by asking echo URLs one after another, and can map that address
 * back to a node. fetch() stops at the first answer isIpv4() accepts; a failed request or any
 * other text moves it on to the next URL. The caller passes the address to matchNode() itself.
 * fetch() uses members across its suspensions, so the service must outlive the task.
 */
#include "tunnel/exit_ip_service.h"

#include "config/app_config.h"
#include "net/http_failure.h"
#include "net/standard_http_transport.h"
#include "util/log_categories.h"

namespace qrion {

ExitIpService::ExitIpService(std::optional<QStringList> urls)
    : m_urls(urls.value_or(AppConfig::instance().ipEchoUrls)),
      m_http(HttpClient::Options{{}, {{QStringLiteral("Accept"), QStringLiteral("text/plain")}}, kConnectTimeout,
                                 kReceiveTimeout})
{
    // A kept-alive connection would reach the node an earlier look went
    // through: behind a balancer every look needs its own connection.
    m_http.setTransport(std::make_unique<StandardHttpTransport>(StandardHttpTransport::Connections::fresh));
}

QCoro::Task<std::optional<QString>> ExitIpService::fetch()
{
    for (const QString &url : std::as_const(m_urls)) {
        try {
            HttpClient::Call call;
            call.path = url;
            call.responseType = HttpClient::ResponseType::text;
            const HttpResponse response = co_await m_http.send(std::move(call));
            const QString text = response.text().trimmed();
            if (isIpv4(text))
                co_return text;
        } catch (const std::exception &error) {
            qCDebug(lcHttp) << "IP echo failed:" << error.what();
        }
    }
    co_return std::nullopt;
}

bool ExitIpService::isIpv4(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() != 4)
        return false;
    for (const QString &piece : pieces) {
        // split() keeps empty pieces, so "1..2.3" has four and is caught here. The length limit
        // also keeps toInt() below from overflowing.
        if (piece.isEmpty() || piece.size() > 3)
            return false;
        // Digits only: no signs or spaces inside a dotted address.
        for (const QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (piece.toInt() > 255)
            return false;
    }
    return true;
}

std::optional<NodeLink> ExitIpService::matchNode(const QList<NodeLink> &links, const QString &address)
{
    for (const NodeLink &link : links) {
        // Compares text without any lookup, so a node written with a domain name does not match.
        // The port is ignored, and the first of several nodes on one address wins.
        if (link.host() == address)
            return link;
    }
    return std::nullopt;
}

} // namespace qrion
