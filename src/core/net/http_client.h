#pragma once

#include "net/http_response.h"
#include "net/http_transport.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qrion {

// The HTTP client every network service builds on: a base URL, default
// headers, connect and receive timeouts, request hooks, a replaceable
// transport (the standard one at first), compact JSON bodies with their keys
// in order, JSON or text answers by content type, and the 200 to 299 check.
class HttpClient {
public:
    struct Options {
        QString baseUrl; // paths are appended to its path; may be empty
        QList<QPair<QString, QString>> headers;
        std::optional<std::chrono::milliseconds> connectTimeout;
        std::optional<std::chrono::milliseconds> receiveTimeout;
        qsizetype responseLimit = HttpRequest::kDefaultResponseLimit;
    };

    enum class ResponseType {
        json, // parsed when the content type is a JSON type, else text
        text, // always kept as text
        none, // not read: only the status matters
    };

    struct Call {
        QByteArray method = "GET";
        QString path; // appended to the base URL, or a whole http(s) URL
        QList<QPair<QString, QString>> query;
        QList<QPair<QString, QString>> headers;
        std::optional<nlohmann::ordered_json> json;
        ResponseType responseType = ResponseType::json;
    };

    // Runs before every request and may change it (add a token, ...).
    using RequestHook = std::function<QCoro::Task<HttpRequest>(HttpRequest)>;

    explicit HttpClient(Options options);
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    void setTransport(std::unique_ptr<HttpTransport> transport);
    HttpTransport &transport() const { return *m_transport; }
    void addRequestHook(RequestHook hook);

    // Fails with HttpFailure (a status outside 200..299 as badResponse with
    // the answer attached; a header holding CR, LF or NUL as other, before
    // anything is sent), or with whatever a hook raises.
    QCoro::Task<HttpResponse> send(Call call);

    // The URL a call goes to.
    QUrl urlFor(const Call &call) const;

    // The JSON content types: application/json, text/json, anything +json.
    static bool isJsonContentType(const QString &contentType);

private:
    HttpRequest prepare(const Call &call) const;

    Options m_options;
    std::unique_ptr<HttpTransport> m_transport;
    std::vector<RequestHook> m_hooks;
};

} // namespace qrion
