#include "subscription/subscription_service.h"

#include "config/app_config.h"
#include "net/doh_http_client_adapter.h"
#include "net/http_failure.h"
#include "subscription/subscription_format.h"

namespace qrion {

SubscriptionService::SubscriptionService()
    : m_http(HttpClient::Options{{}, {{QStringLiteral("Accept"), QStringLiteral("*/*")}}, kConnectTimeout,
                                 kReceiveTimeout, kResponseLimit})
{
    applyDohResolver(m_http);
}

QCoro::Task<SubResult> SubscriptionService::fetch(QString url, QString deviceKey)
{
    // The device key travels with the request, and a node injected on the
    // way would carry all traffic: never in clear beyond this machine.
    if (!AppConfig::isSecureUrl(url))
        throw HttpFailure(HttpFailure::Kind::other, QStringLiteral("the subscription URL must begin with https://"));
    HttpClient::Call call;
    call.path = deviceKey.isEmpty() ? url : SubscriptionFormat::withQuery(url, deviceKey);
    call.responseType = HttpClient::ResponseType::text;
    const HttpResponse response = co_await m_http.send(std::move(call));

    SubResult result;
    for (const QString &line : SubscriptionFormat::lines(SubscriptionFormat::decode(response.text().trimmed()))) {
        if (NodeLink link = NodeLink::parse(line); link.isKnown())
            result.links.append(std::move(link));
    }
    result.expiresAt = SubscriptionFormat::expiry(response.headers);
    co_return result;
}

} // namespace qrion
