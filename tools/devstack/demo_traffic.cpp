#include "demo_traffic.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr int kPeriodMs = 1000;
// A page that hangs: the browser sends its next requests on the same
// connection for a while, then gives up on it.
constexpr int kGiveUpTicks = 20;

} // namespace

DemoTraffic::DemoTraffic(quint16 socksPort, quint16 sinkPort, QString standinStateDir, QObject *parent)
    : QObject(parent),
      m_socksPort(socksPort),
      m_sinkPort(sinkPort),
      m_standinStateDir(std::move(standinStateDir)),
      m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &DemoTraffic::fetch);
    m_timer->start(kPeriodMs);
}

void DemoTraffic::setRunning(bool running)
{
    if (running) {
        m_timer->start(kPeriodMs);
        return;
    }
    m_timer->stop();
    if (m_socket) {
        m_socket->abort();
        m_socket->deleteLater();
    }
}

void DemoTraffic::fetch()
{
    if (m_socket) {
        // The previous block is still on its way; if nothing came for a
        // second, the next request goes out on the same connection.
        if (++m_quietTicks < kGiveUpTicks) {
            if (m_stage == Stage::body)
                m_socket->write(request(64));
            return;
        }
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_quietTicks = 0;
    m_stage = Stage::greeting;
    m_buffer.clear();
    QUrl proxy(QStringLiteral("socks5://127.0.0.1:%1").arg(m_socksPort));
    if (!m_standinStateDir.isEmpty()) {
        proxy = bridgeProxy();
        if (proxy.isEmpty())
            return;
    }
    // User name and password when the proxy has them (RFC 1929).
    const QByteArray user = proxy.userName().toUtf8();
    const QByteArray password = proxy.password().toUtf8();
    const QByteArray greeting = user.isEmpty() ? QByteArray("\x05\x01\x00", 3)
                                               : QByteArray("\x05\x01\x02\x01", 4) + static_cast<char>(user.size())
            + user + static_cast<char>(password.size()) + password;
    m_socket = new QTcpSocket(this);
    QTcpSocket *socket = m_socket;
    connect(socket, &QTcpSocket::connected, socket, [socket, greeting] { socket->write(greeting); });
    connect(socket, &QTcpSocket::readyRead, this, &DemoTraffic::onData);
    connect(socket, &QTcpSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(proxy.port()));
}

QUrl DemoTraffic::bridgeProxy() const
{
    const QDir procs(QDir(m_standinStateDir).filePath(QStringLiteral("procs")));
    for (const QString &name : procs.entryList({QStringLiteral("tun2socks.*")}, QDir::Files)) {
        QFile file(procs.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonArray arguments =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("arguments")).toArray();
        for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments.at(i).toString() == QLatin1String("-proxy"))
                return QUrl(arguments.at(i + 1).toString());
        }
    }
    return {};
}

void DemoTraffic::sendConnect()
{
    // CONNECT 127.0.0.1:sinkPort
    QByteArray request("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    request += static_cast<char>(m_sinkPort >> 8);
    request += static_cast<char>(m_sinkPort & 0xff);
    m_socket->write(request);
    m_stage = Stage::connecting;
}

QByteArray DemoTraffic::request(int kilobytes)
{
    return "GET /bulk?kb=" + QByteArray::number(kilobytes)
        + " HTTP/1.1\r\nHost: demo.qrion.test\r\nConnection: close\r\n\r\n";
}

void DemoTraffic::onData()
{
    if (!m_socket)
        return;
    m_buffer += m_socket->readAll();
    m_quietTicks = 0;
    if (m_stage == Stage::greeting && m_buffer.size() >= 2) {
        const char method = m_buffer.at(1);
        if (method != 0 && method != 2) {
            m_socket->abort();
            return;
        }
        m_buffer.remove(0, 2);
        if (method == 0)
            sendConnect();
        else
            m_stage = Stage::signIn;
    }
    if (m_stage == Stage::signIn && m_buffer.size() >= 2) {
        if (m_buffer.at(1) != 0) {
            m_socket->abort();
            return;
        }
        m_buffer.remove(0, 2);
        sendConnect();
    }
    if (m_stage == Stage::connecting && m_buffer.size() >= 10) {
        if (m_buffer.at(1) != 0) {
            m_socket->abort();
            return;
        }
        m_buffer.remove(0, 10);
        // Sizes vary so the figures move like real browsing.
        const int kilobytes = 64 + (m_round++ * 97) % 448;
        m_socket->write(request(kilobytes));
        m_stage = Stage::body;
    }
    if (m_stage == Stage::body)
        m_buffer.clear(); // read and dropped; the server closes at the end
}
