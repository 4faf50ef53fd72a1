/*
 * Plays loopback peers for the engine tests, plus the client end that talks to them. Each server
 * listens from its constructor on port 0, so the system picks a free port to read back with
 * serverPort(). Signals on the event loop then drive the accepted sockets, and tests read counters
 * and recorded bytes from public fields. The client coroutine writes its greeting and CONNECT
 * request without waiting for answers, then collects what comes back.
 */
#include "local_servers.h"

#include "node_relay.h"

#include <QCoroAbstractSocket>
#include <QCoroSignal>
#include <QTcpSocket>

NodeServer::NodeServer()
{
    listen(QHostAddress::LocalHost, 0);
    QObject::connect(this, &QTcpServer::newConnection, this, [this] {
        // One newConnection may cover several queued sockets, so the loop drains the queue until
        // it gives null.
        while (QTcpSocket *socket = nextPendingConnection()) {
            socket->close();
            socket->deleteLater();
        }
    });
}

HttpTestServer::HttpTestServer()
{
    listen(QHostAddress::LocalHost, 0);
    QObject::connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Peeking leaves an incomplete head buffered, so a request split over packets is
                // examined again from its start on the next readyRead.
                const QByteArray head = socket->peek(4096);
                if (!head.contains("\r\n\r\n"))
                    return;
                socket->readAll();
                ++requests;
                const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
                // value() gives an empty path when the request line has no second word, which
                // leads to the 404. "GET /bytes/5 HTTP/1.1" gives "/bytes/5", and mid(7) leaves
                // "5".
                const QByteArray path = line.value(1);
                if (path.startsWith("/bytes/")) {
                    const QByteArray body(path.mid(7).toInt(), 'x');
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                                  + "\r\nConnection: close\r\n\r\n" + body);
                } else if (path == "/generate_204") {
                    socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
                } else {
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                }
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

CountingRelay::CountingRelay(quint16 target)
{
    listen(QHostAddress::LocalHost, 0);
    QObject::connect(this, &QTcpServer::newConnection, this, [this, target] {
        while (QTcpSocket *client = nextPendingConnection()) {
            ++accepted;
            // Parented to the client, so it is deleted along with it.
            auto *service = new QTcpSocket(client);
            service->connectToHost(QHostAddress::LocalHost, target);
            QObject::connect(client, &QTcpSocket::readyRead, client, [client, service] {
                const QByteArray bytes = client->readAll();
                // A service still connecting is not in this state, so early bytes go to write().
                // With lazyClose, this is where a client left open finally loses its connection.
                if (service->state() == QAbstractSocket::UnconnectedState)
                    client->abort();
                else
                    service->write(bytes);
            });
            QObject::connect(service, &QTcpSocket::readyRead, client, [client, service] { client->write(service->readAll()); });
            // Reads lazyClose when the service goes, so a test may set it after clients connect.
            // It is hooked to errorOccurred too, because a refused connection gives no
            // disconnected signal.
            const auto serviceGone = [this, client] {
                if (!lazyClose)
                    client->disconnectFromHost();
            };
            QObject::connect(service, &QTcpSocket::disconnected, client, serviceGone);
            QObject::connect(service, &QTcpSocket::errorOccurred, client, serviceGone);
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    });
}

RelayNode::RelayNode(const QString &address)
{
    listen(QHostAddress(address), 0);
    // freezeAfter is passed on as each connection arrives, so set it before the client connects.
    QObject::connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection())
            new qrion::testing::NodeRelay(socket, freezeAfter, this);
    });
}

QString RelayNode::endpoint() const
{
    return QStringLiteral("%1:%2").arg(serverAddress().toString()).arg(serverPort());
}

ScriptedSocksServer::ScriptedSocksServer(QByteArray reply, bool closeAfterReply)
    : m_reply(std::move(reply)), m_closeAfterReply(closeAfterReply)
{
    listen(QHostAddress::LocalHost, 0);
    QObject::connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            // Each connection has its own stage: 0 awaits the greeting, 3 the sign-in, 1 the
            // CONNECT request, and 2 follows the reply. A client offering a password goes 0, 3, 1,
            // 2; otherwise 3 is skipped.
            auto stage = std::make_shared<int>(0);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, stage] {
                // Greeting, sign-in and CONNECT can all arrive under one readyRead, so the loop
                // runs on until a stage lacks bytes. A partial message is only peeked at and stays
                // buffered.
                for (bool progress = true; progress;) {
                    const QByteArray data = socket->peek(4096);
                    progress = false;
                    if (*stage == 0 && data.size() >= 3) {
                        // The method the client offers first: none, or user
                        // name and password.
                        const bool password = socket->read(3).at(2) == 2;
                        socket->write(password ? QByteArray("\x05\x02", 2) : QByteArray("\x05\x00", 2));
                        *stage = password ? 3 : 1;
                        progress = true;
                    } else if (*stage == 3 && data.size() >= 2 && data.size() >= 3 + static_cast<quint8>(data.at(1))
                               && data.size() >= 3 + static_cast<quint8>(data.at(1))
                                                     + static_cast<quint8>(data.at(2 + static_cast<quint8>(data.at(1))))) {
                        // For u1 and secret the message is 3 + 2 + 6 = 11 bytes, with the user at
                        // offset 2 and the password at 5. The shorter size check in the condition
                        // must come first, as it guards reading the password length.
                        const auto userLength = static_cast<quint8>(data.at(1));
                        const auto passwordLength = static_cast<quint8>(data.at(2 + userLength));
                        const QByteArray request = socket->read(3 + userLength + passwordLength);
                        signedInAs = request.mid(2, userLength) + ':' + request.mid(3 + userLength);
                        socket->write(QByteArray("\x01\x00", 2));
                        *stage = 1;
                        progress = true;
                    } else if (*stage == 1 && data.size() >= 5
                               && data.size() >= 5 + static_cast<quint8>(data.at(4)) + 2) {
                        // Expects the domain-name form: four fixed bytes, a length, the name and
                        // two port bytes, so probe.test makes 5 + 10 + 2 = 17. Reading exactly
                        // that leaves early HTTP bytes for stage 2.
                        socket->read(5 + static_cast<quint8>(data.at(4)) + 2);
                        socket->write(m_reply);
                        *stage = 2;
                        progress = !m_closeAfterReply;
                        if (m_closeAfterReply)
                            socket->disconnectFromHost();
                    } else if (*stage == 2 && !data.isEmpty()) {
                        afterConnect += socket->readAll();
                        if (afterConnect.contains("\r\n\r\n")) {
                            socket->write("HTTP/1.1 204 No Content\r\n\r\n");
                            socket->disconnectFromHost();
                        }
                    }
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

SocketWaiter::SocketWaiter(QTcpSocket &socket)
{
    QObject::connect(&socket, &QTcpSocket::readyRead, this, &SocketWaiter::wake);
    QObject::connect(&socket, &QTcpSocket::disconnected, this, &SocketWaiter::wake);
}

// The sign-in can follow the greeting at once because only one method is offered. Each length is a
// single byte, so user and password must each fit in 255 bytes of UTF-8. An empty user means no
// sign-in, whatever the password.
QByteArray socksGreeting(const qrion::LocalProxyAccount &account)
{
    if (account.user.isEmpty())
        return QByteArray("\x05\x01\x00", 3);
    const QByteArray user = account.user.toUtf8();
    const QByteArray password = account.password.toUtf8();
    return QByteArray("\x05\x01\x02\x01", 4) + static_cast<char>(user.size()) + user
        + static_cast<char>(password.size()) + password;
}

QCoro::Task<QByteArray> socksFetch(quint16 proxyPort, QString host, quint16 port, QByteArray request,
                                   qrion::LocalProxyAccount account)
{
    QTcpSocket socket;
    const QHostAddress loopback(QHostAddress::LocalHost);
    if (!co_await qCoro(socket).connectToHost(loopback, proxyPort, QIODevice::ReadWrite, std::chrono::seconds(5)))
        co_return QByteArray();
    socket.write(socksGreeting(account));
    // 2 bytes of method choice, 2 of sign-in answer, then a 10-byte IPv4
    // reply.
    const qsizetype replyAt = account.user.isEmpty() ? 2 : 4;
    const QByteArray name = host.toUtf8();
    // Address type 3 passes the host on as a name for the proxy to resolve. The port goes high
    // byte first: 443 becomes 0x01 0xbb.
    socket.write(QByteArray("\x05\x01\x00\x03", 4) + static_cast<char>(name.size()) + name
                 + static_cast<char>(port >> 8) + static_cast<char>(port & 0xff));
    SocketWaiter waiter(socket);
    QByteArray received;
    qsizetype replyEnd = -1;
    while (true) {
        // Waits only when nothing is buffered, since wake may have fired earlier and bytes left at
        // the close must still be read. A closed socket or five silent seconds ends the loop.
        if (socket.bytesAvailable() == 0) {
            if (socket.state() != QAbstractSocket::ConnectedState
                || !co_await qCoro(&waiter, &SocketWaiter::wake, std::chrono::seconds(5)))
                break;
        }
        received += socket.readAll();
        // Without an account the reply fills bytes 2 to 11, with its status at 3. With one, byte 3
        // is the sign-in status and the reply fills 4 to 13, with its status at 5. Setting
        // replyEnd keeps the request from being sent twice.
        if (replyEnd < 0 && received.size() >= replyAt + 10) {
            if ((replyAt == 4 && received.at(3) != 0) || received.at(replyAt + 1) != 0)
                co_return QByteArray();
            replyEnd = replyAt + 10;
            socket.write(request);
        }
    }
    const QByteArray body = replyEnd < 0 ? QByteArray() : received.mid(replyEnd);
    co_return body;
}
