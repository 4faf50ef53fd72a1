#include "relay_session.h"

#include "net/loopback_guard.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr int kDialLimitMs = 5000;

QByteArray socksReply(char code)
{
    return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

} // namespace

RelaySession::RelaySession(StubCore *core, Kind kind, QString inboundTag, QHash<QString, QString> accounts,
                           QTcpSocket *client)
    : QObject(core),
      m_core(core),
      m_kind(kind),
      m_tag(std::move(inboundTag)),
      m_accounts(std::move(accounts)),
      m_client(client)
{
    client->setParent(this);
    QObject::connect(client, &QTcpSocket::readyRead, this, &RelaySession::onClientData);
    QObject::connect(client, &QTcpSocket::disconnected, this, [this] {
        if (m_upstream)
            m_upstream->disconnectFromHost();
        finishIfClosed();
    });
}

void RelaySession::onClientData()
{
    if (m_stage == Stage::relaying) {
        relay(m_client, m_upstream, true);
        return;
    }
    m_buffer += m_client->readAll();
    if (m_stage == Stage::dialing || m_stage == Stage::closed)
        return;
    switch (m_kind) {
    case Kind::socks:
        while (m_stage != Stage::dialing && m_stage != Stage::closed && socksHandshake()) {
        }
        break;
    case Kind::http:
        httpHandshake();
        break;
    }
}

bool RelaySession::socksHandshake()
{
    const auto byte = [this](qsizetype i) { return static_cast<quint8>(m_buffer.at(i)); };
    if (m_stage == Stage::greeting) {
        if (m_buffer.size() < 2 || m_buffer.size() < 2 + byte(1))
            return false;
        // The one method the inbound takes must be among those offered.
        const char wanted = m_accounts.isEmpty() ? '\x00' : '\x02';
        const bool offered = byte(0) == 5 && m_buffer.mid(2, byte(1)).contains(wanted);
        m_buffer.remove(0, 2 + byte(1));
        m_client->write(offered ? QByteArray("\x05", 1) + wanted : QByteArray("\x05\xff", 2));
        m_stage = !offered ? Stage::closed : m_accounts.isEmpty() ? Stage::request : Stage::signIn;
        if (!offered)
            m_client->disconnectFromHost();
        return true;
    }
    if (m_stage == Stage::signIn)
        return socksSignIn();
    if (m_buffer.size() < 5)
        return false;
    StubCore::Endpoint destination;
    qsizetype length = 0;
    switch (byte(3)) {
    case 1:
        length = 4 + 4 + 2;
        if (m_buffer.size() >= length)
            destination.host = QStringLiteral("%1.%2.%3.%4").arg(byte(4)).arg(byte(5)).arg(byte(6)).arg(byte(7));
        break;
    case 3:
        length = 5 + byte(4) + 2;
        if (m_buffer.size() >= length)
            destination.host = QString::fromUtf8(m_buffer.mid(5, byte(4)));
        break;
    default:
        m_client->write(socksReply('\x08'));
        m_stage = Stage::closed;
        m_client->disconnectFromHost();
        return false;
    }
    if (m_buffer.size() < length)
        return false;
    destination.port = static_cast<quint16>(byte(length - 2) << 8 | byte(length - 1));
    const bool isConnect = byte(1) == 1;
    m_buffer.remove(0, length);
    if (!isConnect) {
        m_client->write(socksReply('\x07'));
        m_stage = Stage::closed;
        m_client->disconnectFromHost();
        return false;
    }
    reachNode(destination);
    return false;
}

bool RelaySession::socksSignIn()
{
    const auto byte = [this](qsizetype i) { return static_cast<quint8>(m_buffer.at(i)); };
    if (m_buffer.size() < 2 || m_buffer.size() < 3 + byte(1) || m_buffer.size() < 3 + byte(1) + byte(2 + byte(1)))
        return false;
    const qsizetype userLength = byte(1);
    const qsizetype passwordLength = byte(2 + userLength);
    const QString user = QString::fromUtf8(m_buffer.mid(2, userLength));
    const QString password = QString::fromUtf8(m_buffer.mid(3 + userLength, passwordLength));
    const bool accepted = byte(0) == 1 && m_accounts.contains(user) && m_accounts.value(user) == password;
    m_buffer.remove(0, 3 + userLength + passwordLength);
    m_client->write(accepted ? QByteArray("\x01\x00", 2) : QByteArray("\x01\x01", 2));
    m_stage = accepted ? Stage::request : Stage::closed;
    if (!accepted)
        m_client->disconnectFromHost();
    return accepted;
}

bool RelaySession::httpSignedIn(const QByteArray &head) const
{
    if (m_accounts.isEmpty())
        return true;
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "proxy-authorization")
            continue;
        const QList<QByteArray> value = line.mid(colon + 1).trimmed().split(' ');
        if (value.size() != 2 || value.at(0).toLower() != "basic")
            return false;
        const QByteArray pair = QByteArray::fromBase64(value.at(1));
        const qsizetype separator = pair.indexOf(':');
        const QString user = QString::fromUtf8(pair.left(separator));
        return separator >= 0 && m_accounts.contains(user)
            && m_accounts.value(user) == QString::fromUtf8(pair.mid(separator + 1));
    }
    return false;
}

bool RelaySession::httpHandshake()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    if (!httpSignedIn(m_buffer.left(end))) {
        m_client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
                        "Connection: close\r\n\r\n");
        m_stage = Stage::closed;
        m_client->disconnectFromHost();
        return false;
    }
    const qsizetype lineEnd = m_buffer.indexOf("\r\n");
    const QList<QByteArray> requestLine = m_buffer.left(lineEnd).split(' ');
    if (requestLine.size() != 3) {
        m_client->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
        m_stage = Stage::closed;
        m_client->disconnectFromHost();
        return false;
    }
    StubCore::Endpoint destination;
    QString authority;
    if (requestLine.at(0) == "CONNECT") {
        authority = QString::fromUtf8(requestLine.at(1));
        m_buffer.remove(0, end + 4);
    } else {
        // Absolute form: forward the request with its target in origin form.
        const QUrl url(QString::fromUtf8(requestLine.at(1)));
        authority = QStringLiteral("%1:%2").arg(url.host()).arg(url.port(80));
        const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8() + (url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toUtf8() : QByteArray());
        m_plainRequest = requestLine.at(0) + ' ' + (path.isEmpty() ? QByteArray("/") : path) + ' ' + requestLine.at(2);
        m_buffer.remove(0, lineEnd);
        m_buffer.prepend(m_plainRequest);
    }
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    destination.host = authority.left(colon);
    destination.port = authority.mid(colon + 1).toUShort();
    reachNode(destination);
    return false;
}

void RelaySession::reachNode(StubCore::Endpoint destination, int attempt)
{
    m_stage = Stage::dialing;
    const auto node = m_core->node(attempt);
    if (!node) {
        dial(destination);
        return;
    }
    // The real core carries the connection through the node. A node that
    // relays (the devstack's) carries it here too; for others it is enough
    // that the node answers. Either way a dead node fails the CONNECT (or,
    // behind a balancer, passes it to the next node).
    auto *probe = new QTcpSocket(this);
    auto *limit = new QTimer(probe);
    limit->setSingleShot(true);
    const auto failed = [this, probe, limit, destination, attempt](bool refused) {
        limit->stop();
        probe->deleteLater();
        probe->disconnect(this);
        if (m_core->node(attempt + 1))
            reachNode(destination, attempt + 1);
        else
            refuse(refused);
    };
    QObject::connect(limit, &QTimer::timeout, probe, [failed] { failed(false); });
    const StubCore::Endpoint target = m_core->dialTarget(*node);
    QObject::connect(probe, &QTcpSocket::connected, this, [this, probe, limit, destination, attempt, target] {
        limit->stop();
        m_core->carriedBy(attempt);
        if (m_core->relaysThrough(target)) {
            carryThrough(probe, destination);
            return;
        }
        probe->abort();
        probe->deleteLater();
        dial(destination);
    });
    QObject::connect(probe, &QTcpSocket::errorOccurred, this, [failed](QAbstractSocket::SocketError error) {
        failed(error == QAbstractSocket::ConnectionRefusedError);
    });
    limit->start(kDialLimitMs);
    qrion::LoopbackGuard::check(target.host, target.port, "the stand-in core, reaching its node");
    probe->connectToHost(target.host, target.port);
}

void RelaySession::dial(StubCore::Endpoint destination)
{
    const StubCore::Endpoint target = m_core->dialTarget(destination);
    auto *upstream = new QTcpSocket(this);
    attachUpstream(upstream);
    QObject::connect(upstream, &QTcpSocket::connected, this, &RelaySession::established);
    qrion::LoopbackGuard::check(target.host, target.port, "the stand-in core, relaying a connection");
    upstream->connectToHost(target.host, target.port);
}

void RelaySession::carryThrough(QTcpSocket *node, StubCore::Endpoint destination)
{
    node->disconnect(this);
    attachUpstream(node);
    const StubCore::Endpoint target = m_core->dialTarget(destination);
    node->write(QStringLiteral("%1:%2\n").arg(target.host).arg(target.port).toUtf8());
    established();
}

void RelaySession::attachUpstream(QTcpSocket *upstream)
{
    m_upstream = upstream;
    QObject::connect(upstream, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_stage == Stage::dialing)
            refuse(error == QAbstractSocket::ConnectionRefusedError);
    });
    QObject::connect(upstream, &QTcpSocket::readyRead, this, [this] { relay(m_upstream, m_client, false); });
    QObject::connect(upstream, &QTcpSocket::disconnected, this, [this] {
        if (m_client)
            m_client->disconnectFromHost();
        finishIfClosed();
    });
}

void RelaySession::refuse(bool refused)
{
    if (m_stage != Stage::dialing || !m_client)
        return;
    m_stage = Stage::closed;
    if (m_kind == Kind::socks)
        m_client->write(socksReply(refused ? '\x05' : '\x04'));
    else
        m_client->write("HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n");
    m_client->disconnectFromHost();
}

void RelaySession::established()
{
    if (m_stage != Stage::dialing || !m_client) {
        m_upstream->abort();
        return;
    }
    m_stage = Stage::relaying;
    QByteArray greeting;
    if (m_kind == Kind::socks)
        greeting = socksReply('\x00');
    else if (m_plainRequest.isEmpty())
        greeting = "HTTP/1.1 200 Connection established\r\n\r\n";
    m_client->write(greeting);
    if (!m_buffer.isEmpty()) {
        m_core->count(m_tag, m_buffer.size(), 0);
        m_upstream->write(m_buffer);
        m_buffer.clear();
    }
    relay(m_client, m_upstream, true);
}

void RelaySession::relay(QTcpSocket *from, QTcpSocket *to, bool uplink)
{
    if (!from || !to)
        return;
    const QByteArray bytes = from->readAll();
    if (bytes.isEmpty())
        return;
    m_core->count(m_tag, uplink ? bytes.size() : 0, uplink ? 0 : bytes.size());
    to->write(bytes);
}

void RelaySession::finishIfClosed()
{
    const bool clientOpen = m_client && m_client->state() != QAbstractSocket::UnconnectedState;
    const bool upstreamOpen = m_upstream && m_upstream->state() != QAbstractSocket::UnconnectedState;
    if (!clientOpen && !upstreamOpen)
        deleteLater();
}
