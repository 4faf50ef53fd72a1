#pragma once

#include "core_config/local_proxy_account.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

// Loopback peers for the engine tests.

// Stands for a proxy node: accepts connections and drops them. Enough for
// the stand-in core, which only checks that the node answers.
class NodeServer : public QTcpServer {
public:
    NodeServer();
};

// Stands for a proxy node that carries the stand-in core's connections
// itself (list it with StandinEnv::relayThrough), on its own loopback
// address; `freezeAfter` >= 0 makes it stall each new connection after
// that many bytes.
class RelayNode : public QTcpServer {
public:
    explicit RelayNode(const QString &address);
    qint64 freezeAfter = -1;
    QString endpoint() const;
};

// Plain HTTP: "/generate_204" answers 204; "/bytes/N" answers N bytes.
class HttpTestServer : public QTcpServer {
public:
    HttpTestServer();
    int requests = 0;
};

// A SOCKS5 server that answers the greeting with 5 0 and the CONNECT with
// `reply` (then closes if `closeAfterReply`), and the HTTP request with one
// line of status.
class ScriptedSocksServer : public QTcpServer {
public:
    explicit ScriptedSocksServer(QByteArray reply, bool closeAfterReply = false);
    // Bytes received after the CONNECT request, i.e. the HTTP request.
    QByteArray afterConnect;
    // "user:password" of the client's sign-in, when it chose to sign in.
    QByteArray signedInAs;

private:
    QByteArray m_reply;
    bool m_closeAfterReply;
};

// Stands between a client and a local service on `target`: counts the
// connections it accepts and passes bytes both ways. When the service's
// side closes, the client's closes at once, or with `lazyClose` only when
// the client next sends, unanswered: a request that crossed the service's
// restart.
class CountingRelay : public QTcpServer {
public:
    explicit CountingRelay(quint16 target);
    int accepted = 0;
    bool lazyClose = false;
};

// Wakes a coroutine when a socket has data or has closed.
class SocketWaiter : public QObject {
    Q_OBJECT
public:
    explicit SocketWaiter(QTcpSocket &socket);
Q_SIGNALS:
    void wake();
};

// Sends `request` to `host`:`port` through the SOCKS5 proxy on
// 127.0.0.1:`proxyPort` and gives everything received until the close;
// signs in with `account` unless it is empty. Nothing when refused.
QCoro::Task<QByteArray> socksFetch(quint16 proxyPort, QString host, quint16 port, QByteArray request,
                                   qrion::LocalProxyAccount account = {});
// The greeting (and sign-in) a SOCKS5 client sends first.
QByteArray socksGreeting(const qrion::LocalProxyAccount &account);
