#include "net/http_client.h"

#include "net/http_failure.h"
#include "net/standard_http_transport.h"
#include "util/secret_mask.h"
#include "util/log_categories.h"

#include <QElapsedTimer>

namespace qrion {

HttpClient::HttpClient(Options options)
    : m_options(std::move(options)), m_transport(std::make_unique<StandardHttpTransport>())
{
}

void HttpClient::setTransport(std::unique_ptr<HttpTransport> transport)
{
    m_transport = std::move(transport);
}

void HttpClient::addRequestHook(RequestHook hook)
{
    m_hooks.push_back(std::move(hook));
}

bool HttpClient::isJsonContentType(const QString &contentType)
{
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type == QLatin1String("application/json") || type == QLatin1String("text/json")
        || type.endsWith(QLatin1String("+json"));
}

QUrl HttpClient::urlFor(const Call &call) const
{
    QString url = call.path;
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        QString base = m_options.baseUrl;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        QString path = call.path;
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        url = path.isEmpty() ? base : base + QLatin1Char('/') + path;
    }
    if (!call.query.isEmpty()) {
        QStringList pairs;
        for (const auto &[name, value] : call.query)
            pairs << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
        url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + pairs.join(QLatin1Char('&'));
    }
    return QUrl(url, QUrl::TolerantMode);
}

HttpRequest HttpClient::prepare(const Call &call) const
{
    HttpRequest request;
    request.method = call.method;
    request.url = urlFor(call);
    request.connectTimeout = m_options.connectTimeout;
    request.receiveTimeout = m_options.receiveTimeout;
    request.responseLimit = m_options.responseLimit;
    for (const auto &[name, value] : m_options.headers)
        request.setHeader(name, value);
    for (const auto &[name, value] : call.headers)
        request.setHeader(name, value);
    if (call.json) {
        request.setHeader(QStringLiteral("content-type"), QStringLiteral("application/json"));
        // Compact, keys in insertion order, non-ASCII as plain UTF-8.
        request.body = QByteArray::fromStdString(call.json->dump());
    }
    return request;
}

QCoro::Task<HttpResponse> HttpClient::send(Call call)
{
    HttpRequest request = prepare(call);
    if (!request.url.isValid() || request.url.host().isEmpty()) {
        throw HttpFailure(HttpFailure::Kind::other, QStringLiteral("invalid request URL"));
    }
    for (const RequestHook &hook : m_hooks)
        request = co_await hook(std::move(request));
    // Checked after the hooks: a pasted token goes out in a header too.
    if (const std::optional<QString> name = request.unsafeHeader()) {
        throw HttpFailure(HttpFailure::Kind::other,
                          QStringLiteral("invalid character in header '%1': request not sent").arg(*name));
    }

    // Method, masked address, status and time of each exchange, for support.
    const QString exchange = QString::fromLatin1(request.method) + QLatin1Char(' ')
        + SecretMask::apply(request.url.toString(QUrl::RemoveUserInfo));
    QElapsedTimer clock;
    clock.start();
    RawResponse raw;
    // Rethrown outside the handler: GCC's coroutines mishandle a bare
    // rethrow there.
    std::exception_ptr failed;
    try {
        raw = co_await m_transport->fetch(std::move(request));
    } catch (const HttpFailure &failure) {
        qCDebug(lcHttp).noquote() << exchange << "failed:" << HttpFailure::kindName(failure.kind()) << "after"
                                  << clock.elapsed() << "ms";
        failed = std::current_exception();
    }
    if (failed)
        std::rethrow_exception(failed);
    qCDebug(lcHttp).noquote() << exchange << raw.statusCode << "in" << clock.elapsed() << "ms";
    HttpResponse response;
    response.statusCode = raw.statusCode;
    response.headers = std::move(raw.headers);
    response.body = std::move(raw.body);
    const auto contentType = response.headers.values(QStringLiteral("content-type"));
    const bool ok = response.statusCode >= 200 && response.statusCode <= 299;
    // A refusal is decoded also for an unread answer: its "message" is shown.
    const bool json = call.responseType != ResponseType::text && !contentType.isEmpty()
        && isJsonContentType(contentType.first());
    if (call.responseType == ResponseType::none && ok) {
        // Left undecoded: a body the caller does not read cannot fail it.
    } else if (json && !response.body.trimmed().isEmpty()) {
        try {
            response.data = nlohmann::ordered_json::parse(response.body.cbegin(), response.body.cend());
        } catch (const nlohmann::json::exception &) {
            if (ok)
                throw HttpFailure(HttpFailure::Kind::other, QStringLiteral("the server's answer is not valid JSON"),
                                  std::current_exception());
            response.data = response.text().toStdString();
        }
    } else if (!json) {
        response.data = response.text().toStdString();
    }
    if (!ok) {
        const QString message = QStringLiteral("the server answered with status %1").arg(response.statusCode);
        throw HttpFailure(HttpFailure::Kind::badResponse, message, nullptr, std::move(response));
    }
    co_return response;
}

} // namespace qrion
