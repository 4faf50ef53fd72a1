/*
 * Accepts connections on the loopback address, gathers the bytes of each until a full request is
 * there, records it and writes back the reply its handler returns. Data runs from
 * incomingConnection() through onReadable(), which parses, to answer(), which asks dispatch() for
 * a reply and frames it. Handlers run synchronously on the server's thread, so a slow answer is
 * scripted with the reply's delay and not by blocking. Unfinished input is kept per socket in
 * m_buffers until that socket disconnects.
 */
#include "test_http_server.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace qrion::testing {

QByteArray TestRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool TestRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> TestRequest::headerLines() const
{
    QList<QByteArray> lines;
    for (const auto &[key, value] : headers)
        lines << key + ": " + value;
    return lines;
}

nlohmann::ordered_json TestRequest::json() const
{
    // Throws the library's parse error when the body is not JSON, an empty body included.
    return nlohmann::ordered_json::parse(body.cbegin(), body.cend());
}

TestReply TestReply::json(const nlohmann::ordered_json &body, int status)
{
    TestReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Status";
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = QByteArray::fromStdString(body.dump());
    return reply;
}

TestReply TestReply::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    TestReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Status";
    reply.headers = {{"Content-Type", contentType}};
    reply.body = body;
    return reply;
}

TestReply TestReply::bytes(const QByteArray &raw)
{
    TestReply reply;
    // Setting raw is what counts, even to an empty array: answer() then skips the status line and
    // headers, writes nothing and closes.
    reply.raw = raw;
    return reply;
}

TestHttpServer::TestHttpServer(Scheme scheme, TestCertificates::Identity identity, QObject *parent)
    : QTcpServer(parent), m_scheme(scheme)
{
    if (m_scheme == Scheme::https)
        setIdentity(TestCertificates::certificate(identity), TestCertificates::key(identity));
    m_fallback = [](const TestRequest &) { return TestReply::text("not found", 404); };
    m_clock.start();
    // No port is given, so the system picks a free one and servers can run side by side; url() and
    // port() read it back.
    if (!listen(QHostAddress::LocalHost))
        qFatal("test server cannot listen: %s", qPrintable(errorString()));
}

TestHttpServer::~TestHttpServer()
{
    close();
}

void TestHttpServer::route(const QByteArray &method, const QByteArray &path, Handler handler)
{
    // The method is compared as written, so a "*" route and a "GET" route for one path live side
    // by side, and dispatch() takes whichever was added first. A replaced route moves to the end
    // of the list.
    m_routes.removeIf([&](const Route &r) { return !r.prefix && r.method == method && r.path == path; });
    m_routes.append({method, path, false, std::move(handler)});
}

void TestHttpServer::routePrefix(const QByteArray &method, const QByteArray &prefix, Handler handler)
{
    m_routes.removeIf([&](const Route &r) { return r.prefix && r.method == method && r.path == prefix; });
    m_routes.append({method, prefix, true, std::move(handler)});
}

void TestHttpServer::setIdentity(const QSslCertificate &certificate, const QSslKey &key)
{
    // Sockets copy these when they are accepted, so connections already open keep the identity
    // they started with.
    m_certificate = certificate;
    m_key = key;
}

QString TestHttpServer::url(const QString &path, const QString &host) const
{
    const QString scheme = m_scheme == Scheme::https ? QStringLiteral("https") : QStringLiteral("http");
    return QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(port()).arg(path);
}

QList<TestRequest> TestHttpServer::requestsTo(const QByteArray &path) const
{
    QList<TestRequest> out;
    for (const TestRequest &request : m_requests) {
        if (request.path == path)
            out << request;
    }
    return out;
}

void TestHttpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++m_open;
    ++m_accepted;
    // Runs inside the socket's own signal, hence deleteLater() in place of delete. The buffer goes
    // too, or its entry would stay under a dead pointer.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        --m_open;
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadable(socket); });
    if (m_scheme == Scheme::https) {
        // A failed handshake (the client refused our certificate) just ends.
        connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->abort(); });
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        // The server asks for no client certificate.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->startServerEncryption();
    }
}

void TestHttpServer::onReadable(QTcpSocket *socket)
{
    // This reference is last used before answer() is called, because answering can close the
    // socket and so remove the entry from m_buffers.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // The head is still incomplete; the bytes stay buffered and the next readyRead starts the
    // search again.
    if (headEnd < 0)
        return;

    TestRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    // "/api/plans?x=1" gives the path "/api/plans" and the query "x=1"; routes are matched on the
    // path alone.
    const qsizetype question = request.target.indexOf('?');
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // A missing or unreadable length counts as 0. With the blank line at offset 100 and a length
    // of 22, the request is complete at 100 + 4 + 22 = 126 bytes.
    const qsizetype length = request.header("Content-Length").toLongLong();
    if (buffer.size() < headEnd + 4 + length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    request.raw = buffer.left(headEnd + 4 + length);
    request.receivedAtMs = m_clock.elapsed();
    buffer.remove(0, headEnd + 4 + length);
    // Recorded before it is answered, so a handler that looks at requests() already finds its own
    // request there.
    m_requests.append(request);
    answer(socket, request);
    Q_EMIT requestReceived();
}

// An exact route wins at once, wherever it stands in the list. Otherwise the longest prefix is
// kept: "/api/account/x" goes to "/api/account" ahead of "/api". Between prefixes of equal length
// the earlier one stays, as the comparison is strict.
TestReply TestHttpServer::dispatch(const TestRequest &request) const
{
    const Route *best = nullptr;
    for (const Route &route : m_routes) {
        if (route.method != "*" && route.method != request.method)
            continue;
        if (!route.prefix && route.path == request.path)
            return route.handler(request);
        if (route.prefix && request.path.startsWith(route.path) && (!best || route.path.size() > best->path.size()))
            best = &route;
    }
    return best ? best->handler(request) : m_fallback(request);
}

void TestHttpServer::answer(QTcpSocket *socket, const TestRequest &request)
{
    const TestReply reply = dispatch(request);
    // Nothing is written and the connection stays open, so the client has to give up by itself.
    if (reply.silent)
        return;
    QByteArray out;
    if (reply.raw) {
        out = *reply.raw;
    } else {
        out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
        for (const auto &[name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        switch (reply.framing) {
        case TestReply::Framing::contentLength:
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
            break;
        case TestReply::Framing::chunked:
            out += "Transfer-Encoding: chunked\r\n\r\n";
            // A body of 16 bytes with chunkSize 7 goes out as pieces of 7, 7 and 2, each led by
            // its size in hexadecimal. The chunk size must be above zero for the loop to advance.
            for (qsizetype at = 0; at < reply.body.size(); at += reply.chunkSize) {
                const QByteArray piece = reply.body.mid(at, reply.chunkSize);
                out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            out += "0\r\n\r\n";
            break;
        // Without a length the client takes the close as the end of the body, so this framing
        // needs keepOpen left false.
        case TestReply::Framing::close:
            out += "\r\n" + reply.body;
            break;
        }
    }
    const bool keepOpen = reply.keepOpen;
    const bool abrupt = reply.abruptClose;
    // The client may hang up during the delay, and the socket is then deleted before the timer
    // fires.
    QPointer<QTcpSocket> guarded(socket);
    auto send = [guarded, out, keepOpen, abrupt] {
        if (!guarded)
            return;
        guarded->write(out);
        // abort() drops whatever is still queued, so the bytes are flushed first.
        // disconnectFromHost() below waits for pending writes by itself.
        if (abrupt) {
            guarded->flush();
            guarded->abort();
        } else if (!keepOpen) {
            guarded->disconnectFromHost();
        }
    };
    // With the server as the timer's context, a delayed reply is dropped when the server is
    // destroyed first.
    if (reply.delay.count() > 0)
        QTimer::singleShot(reply.delay, this, send);
    else
        send();
}

} // namespace qrion::testing
