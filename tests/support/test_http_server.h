#pragma once

#include "test_certificates.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>

namespace qrion::testing {

// One request as the test server received it.
struct TestRequest {
    QByteArray raw; // head and body, exactly as received
    QByteArray method;
    QByteArray target; // path and query as written on the request line
    QByteArray path;
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers; // names as written, in order
    QByteArray body;
    qint64 receivedAtMs = 0; // since the server started

    // The first value of a header, any letter case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QList<QByteArray> headerLines() const; // "Name: value", in order
    nlohmann::ordered_json json() const;   // the body parsed as JSON
};

// One scripted answer.
struct TestReply {
    enum class Framing {
        contentLength, // a Content-Length header, then the body
        chunked,       // Transfer-Encoding: chunked, the body cut in chunks
        close,         // no length: the body ends when the server closes
    };

    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Framing framing = Framing::contentLength;
    int chunkSize = 7;                  // for chunked framing
    std::optional<QByteArray> raw;      // sent as it is instead of a built answer
    std::chrono::milliseconds delay{0}; // before anything is sent
    bool keepOpen = false;              // leave the connection open afterwards
    bool abruptClose = false;           // close TCP without a TLS close_notify
    bool silent = false;                // never answer (the client times out)

    static TestReply json(const nlohmann::ordered_json &body, int status = 200);
    static TestReply text(const QByteArray &body, int status = 200, const QByteArray &contentType = "text/plain");
    static TestReply bytes(const QByteArray &raw); // raw bytes; empty = close at once
};

// A local HTTP or HTTPS server on 127.0.0.1 for tests and the devstack.
// Routes are scripted per method and path; every request is recorded.
class TestHttpServer : public QTcpServer {
    Q_OBJECT
public:
    using Handler = std::function<TestReply(const TestRequest &)>;

    enum class Scheme { https, http };

    explicit TestHttpServer(Scheme scheme = Scheme::https,
                            TestCertificates::Identity identity = TestCertificates::Identity::server,
                            QObject *parent = nullptr);
    ~TestHttpServer() override;

    // Exact path match; method "*" matches any. A later route for the same
    // method and path replaces the earlier one.
    void route(const QByteArray &method, const QByteArray &path, Handler handler);
    // Prefix match, used when no exact route fits (longest prefix wins).
    void routePrefix(const QByteArray &method, const QByteArray &prefix, Handler handler);
    // Answers every request not routed otherwise (404 by default).
    void setFallback(Handler handler) { m_fallback = std::move(handler); }

    quint16 port() const { return serverPort(); }
    // scheme://HOST:PORT + path; HOST defaults to 127.0.0.1.
    QString url(const QString &path = QString(), const QString &host = QStringLiteral("127.0.0.1")) const;

    const QList<TestRequest> &requests() const { return m_requests; }
    QList<TestRequest> requestsTo(const QByteArray &path) const;
    void clearRequests() { m_requests.clear(); }
    int openConnections() const { return m_open; }
    int acceptedConnections() const { return m_accepted; }

    // Presents this certificate and key from now on instead of a committed
    // test identity (the devstack's own authority issues them).
    void setIdentity(const QSslCertificate &certificate, const QSslKey &key);

Q_SIGNALS:
    void requestReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Route {
        QByteArray method;
        QByteArray path;
        bool prefix = false;
        Handler handler;
    };

    void onReadable(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const TestRequest &request);
    TestReply dispatch(const TestRequest &request) const;

    Scheme m_scheme;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QList<Route> m_routes;
    Handler m_fallback;
    QList<TestRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QElapsedTimer m_clock;
    int m_open = 0;
    int m_accepted = 0;
};

} // namespace qrion::testing
