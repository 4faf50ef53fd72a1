#include "net/doh_resolver.h"

#include "config/app_config.h"
#include "net/http_failure.h"
#include "net/doh_answer.h"

#include <QHostAddress>

#include <stdexcept>

namespace qrion {
namespace {

DohResolver::Options withDefaults(DohResolver::Options options)
{
    if (!options.clock)
        options.clock = [] { return QDateTime::currentDateTime(); };
    return options;
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

DohResolver::DohResolver() : DohResolver([] {
    Options options;
    options.services = AppConfig::instance().dohServices;
    return options;
}())
{
}

DohResolver::DohResolver(Options options)
    : m_options(withDefaults(std::move(options))),
      m_client(HttpClient::Options{{}, {}, m_options.connectTimeout, m_options.receiveTimeout})
{
}

bool DohResolver::isIpLiteral(const QString &host)
{
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    // Qt also reads shorthand forms such as "127.1"; only full literals count.
    return address.protocol() == QAbstractSocket::IPv6Protocol || host.count(QLatin1Char('.')) == 3;
}

QCoro::Task<QString> DohResolver::resolve(QString host)
{
    if (isIpLiteral(host))
        co_return host;
    const auto cached = m_cache.constFind(host);
    if (cached != m_cache.constEnd() && cached->validUntil > m_options.clock()) {
        const QString address = cached->address;
        co_return address;
    }

    std::optional<QString> lastError;
    for (const QString &service : std::as_const(m_options.services)) {
        try {
            const std::optional<CacheEntry> entry = co_await query(service, host);
            if (entry) {
                m_cache.insert(host, *entry);
                co_return entry->address;
            }
        } catch (const std::exception &error) {
            lastError = errorText(error);
        }
    }
    throw std::runtime_error(QStringLiteral("DoH: cannot resolve %1 (%2)")
                                 .arg(host, lastError.value_or(QStringLiteral("null")))
                                 .toStdString());
}

QCoro::Task<std::optional<DohResolver::CacheEntry>> DohResolver::query(QString serviceUrl, QString host)
{
    HttpClient::Call call;
    call.path = serviceUrl;
    call.query = {{QStringLiteral("name"), host}, {QStringLiteral("type"), QStringLiteral("A")}};
    call.headers = {{QStringLiteral("accept"), QStringLiteral("application/dns-json")}};
    call.responseType = HttpClient::ResponseType::text;
    const HttpResponse response = co_await m_client.send(std::move(call));
    if (response.body.isEmpty())
        co_return std::nullopt;
    const std::optional<DohAnswer::Record> record = DohAnswer::read(response.body);
    if (!record)
        co_return std::nullopt;
    co_return CacheEntry{record->address, m_options.clock().addSecs(record->ttlSeconds)};
}

} // namespace qrion
