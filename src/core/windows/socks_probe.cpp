#include "windows/socks_probe.h"

#include "net/socket_connect.h"
#include "util/pause.h"
#include "windows/socket_reader.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpSocket>

#include <stdexcept>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcProbe, "qrion.probe", QtInfoMsg)

const QString kLoopback = QStringLiteral("127.0.0.1");

} // namespace

QCoro::Task<bool> SocksProbe::waitPort(quint16 port, TunnelTimings timings)
{
    const QDeadlineTimer deadline(timings.portWait);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        bool open = false;
        try {
            open = co_await SocketConnect::within(&socket, kLoopback, port, timings.portAttempt, "the port wait");
        } catch (const std::exception &) {
            // Refused: the core has not bound the port yet.
        }
        socket.abort();
        if (open)
            co_return true;
        co_await pauseFor(timings.portPause);
    }
    co_return false;
}

QCoro::Task<int> SocksProbe::socksProbeDelay(quint16 port, LocalProxyAccount account, QString probeHost,
                                             TunnelTimings timings)
{
    try {
        co_return co_await exchange(port, std::move(account), probeHost, timings);
    } catch (const std::exception &error) {
        qCDebug(lcProbe) << "probe failed:" << error.what();
        co_return -1;
    }
}

QCoro::Task<int> SocksProbe::exchange(quint16 port, LocalProxyAccount account, QString probeHost, TunnelTimings timings)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    QTcpSocket socket;
    if (!co_await SocketConnect::within(&socket, kLoopback, port, timings.probeLimit, "the SOCKS probe"))
        throw std::runtime_error("no connection to the SOCKS5 port");
    SocketReader reader(socket, timings.probeLimit);

    // User name and password only (RFC 1929): a core that would take a
    // connection without them is not ours.
    const QByteArray user = account.user.toUtf8();
    const QByteArray password = account.password.toUtf8();
    if (user.isEmpty() || user.size() > 255 || password.isEmpty() || password.size() > 255)
        co_return -1;
    socket.write(QByteArray("\x05\x01\x02", 3));
    const QByteArray method = co_await reader.read(2);
    if (method.at(0) != 5 || method.at(1) != 2)
        co_return -1;
    socket.write(QByteArray(1, '\x01') + static_cast<char>(user.size()) + user + static_cast<char>(password.size())
                 + password);
    const QByteArray signedIn = co_await reader.read(2);
    if (signedIn.at(1) != 0)
        co_return -1;

    const QByteArray host = probeHost.toUtf8();
    if (host.size() > 255)
        co_return -1;
    QByteArray request("\x05\x01\x00\x03", 4);
    request += static_cast<char>(host.size());
    request += host;
    request += QByteArray("\x00\x50", 2);
    socket.write(request);

    const QByteArray reply = co_await reader.read(4);
    if (reply.at(1) != 0)
        co_return -1;
    switch (static_cast<quint8>(reply.at(3))) {
    case 1:
        co_await reader.read(6);
        break;
    case 3: {
        const quint8 length = co_await reader.readByte();
        co_await reader.read(length + 2);
        break;
    }
    case 4:
        co_await reader.read(18);
        break;
    default:
        co_return -1;
    }

    socket.write("GET /generate_204 HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    co_await reader.readByte();
    const int elapsed = static_cast<int>(stopwatch.elapsed());
    socket.abort();
    co_return elapsed;
}

} // namespace qrion
