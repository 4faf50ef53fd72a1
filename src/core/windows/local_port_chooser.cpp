#include "windows/local_port_chooser.h"

#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QUdpSocket>

#include <array>

namespace qrion {
namespace {

#ifdef Q_OS_WIN
// Exclusive: refused while any other socket holds the port, on any address
// (a wildcard listener included), and inside a reserved range (WSAEACCES).
constexpr auto kBindMode = QAbstractSocket::DontShareAddress;
#else
// As the core binds it: refused while another socket listens there, but
// not for connections of an earlier run still in TIME_WAIT.
constexpr auto kBindMode = QAbstractSocket::ReuseAddressHint;
#endif

// The system hands out ports at random, so one that collides with a port
// already picked, or whose UDP side is reserved, is simply asked for again,
// a few times.
constexpr int kOffers = 8;

std::optional<quint16> offeredPort(const LocalPortChooser::Probe &probe, bool withUdp, const QList<quint16> &avoided)
{
    for (int offer = 0; offer < kOffers; ++offer) {
        const std::optional<quint16> port = probe(0, withUdp);
        if (port && *port != 0 && !avoided.contains(*port))
            return *port;
    }
    return std::nullopt;
}

} // namespace

std::optional<LocalPorts> LocalPortChooser::choose(const Probe &probe)
{
    LocalPorts ports;
    const std::array<quint16 *, 3> fields{&ports.socks, &ports.http, &ports.api};
    for (quint16 *field : fields) {
        const bool withUdp = field == &ports.socks;
        if (probe(*field, withUdp))
            continue;
        // The others hold earlier picks and the defaults still to be tried.
        QList<quint16> others;
        for (const quint16 *other : fields) {
            if (other != field)
                others << *other;
        }
        const std::optional<quint16> offered = offeredPort(probe, withUdp, others);
        if (!offered)
            return std::nullopt;
        *field = *offered;
    }
    return ports;
}

std::optional<quint16> LocalPortChooser::anyFreePort()
{
    return offeredPort(&bindLoopback, false, {});
}

std::optional<quint16> LocalPortChooser::bindLoopback(quint16 port, bool withUdp)
{
    QTcpSocket socket;
    if (!socket.bind(QHostAddress::LocalHost, port, kBindMode))
        return std::nullopt;
    if (withUdp) {
        QUdpSocket datagrams;
        if (!datagrams.bind(QHostAddress::LocalHost, socket.localPort(), kBindMode))
            return std::nullopt;
    }
    return socket.localPort();
}

} // namespace qrion
