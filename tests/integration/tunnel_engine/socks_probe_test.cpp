/*
 * Checks the SOCKS probe and its socket reader against scripted local servers. Each reply case
 * runs the probe once and compares both the returned delay and the bytes the server recorded,
 * which shows how much of the reply was consumed. The remaining tests cover a close in the middle
 * of a read and waiting for a port with and without a listener.
 */
#include "local_servers.h"

#include "run_task.h"
#include "windows/socket_reader.h"
#include "windows/socks_probe.h"

#include <QCoroAbstractSocket>
#include <QTcpSocket>

#include "printers.h"

#include <gtest/gtest.h>

using namespace qrion;
using qrion::testing::runTask;

namespace {

TunnelTimings quick()
{
    TunnelTimings timings;
    timings.probeLimit = std::chrono::milliseconds(2000);
    return timings;
}

// One scripted CONNECT reply; `measured` says whether the probe should return a delay or give up
// with -1.
struct Reply {
    const char *name;
    QByteArray bytes;
    bool closeAfter;
    bool measured;
};

class SocksProbeReply : public ::testing::TestWithParam<Reply> {};

} // namespace

TEST_P(SocksProbeReply, ConsumesTheBoundAddressOrGivesUp)
{
    const Reply &reply = GetParam();
    ScriptedSocksServer server(reply.bytes, reply.closeAfter);
    const int delay = runTask(
        SocksProbe::socksProbeDelay(server.serverPort(), {"u1", "secret"}, QStringLiteral("probe.test"), quick()));
    // Signs in with the run's account before anything else.
    EXPECT_EQ(server.signedInAs, "u1:secret");
    if (reply.measured) {
        EXPECT_GE(delay, 0);
        // Exactly the reply was consumed: the HTTP request arrived whole.
        EXPECT_EQ(server.afterConnect, "GET /generate_204 HTTP/1.1\r\nHost: probe.test\r\nConnection: close\r\n\r\n");
    } else {
        // Giving up must also happen before any HTTP bytes are sent.
        EXPECT_EQ(delay, -1);
        EXPECT_TRUE(server.afterConnect.isEmpty());
    }
}

// The measured replies differ in bound address length: 4 bytes, a name whose length byte 0x0a
// matches its ten letters, and 16 bytes. Consuming too few or too many would spoil the exchange
// that follows. Only the last case has the server close the connection after its reply.
INSTANTIATE_TEST_SUITE_P(
    Cases, SocksProbeReply,
    ::testing::Values(
        Reply{"Ipv4", QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x1f\x90", 10), false, true},
        Reply{"DomainOfTenBytes", QByteArray("\x05\x00\x00\x03\x0a", 5) + "abcdefghij" + QByteArray("\x00\x50", 2), false, true},
        Reply{"Ipv6", QByteArray("\x05\x00\x00\x04", 4) + QByteArray(16, '\x01') + QByteArray("\x00\x50", 2), false, true},
        Reply{"Refused", QByteArray("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10), false, false},
        Reply{"UnknownAddressType", QByteArray("\x05\x00\x00\x07\x00\x00", 6), false, false},
        Reply{"ClosedAfterTwoBytes", QByteArray("\x05\x00", 2), true, false}),
    [](const ::testing::TestParamInfo<Reply> &info) { return std::string(info.param.name); });

namespace {

// The first read takes the two-byte method choice. The server's reply is only two bytes long
// before it closes, so the second read, which wants four, throws, and the message is the result.
// An empty string means that nothing was thrown.
QCoro::Task<QString> readAfterClose(quint16 port)
{
    QTcpSocket socket;
    const QHostAddress loopback(QHostAddress::LocalHost);
    co_await qCoro(socket).connectToHost(loopback, port, QIODevice::ReadWrite, std::chrono::seconds(2));
    socket.write(QByteArray("\x05\x01\x00", 3));
    socket.write(QByteArray("\x05\x01\x00\x03\x01x\x00\x50", 8));
    SocketReader reader(socket, std::chrono::seconds(2));
    co_await reader.read(2);
    try {
        co_await reader.read(4);
    } catch (const std::runtime_error &error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

} // namespace

TEST(SocketReader, SocketClosedBeforeTheCountArrives)
{
    ScriptedSocksServer server(QByteArray("\x05\x00", 2), true);
    EXPECT_EQ(runTask(readAfterClose(server.serverPort())), QStringLiteral("socket closed before 4 bytes arrived"));
}

TEST(SocksProbe, WaitPortGivesUpWhenNothingListens)
{
    quint16 port = 0;
    {
        // Leaving this scope destroys the server and frees its port, which gives a port number
        // with no listener.
        NodeServer gone;
        port = gone.serverPort();
    }
    TunnelTimings timings;
    timings.portWait = std::chrono::milliseconds(400);
    EXPECT_FALSE(runTask(SocksProbe::waitPort(port, timings)));
    NodeServer listening;
    EXPECT_TRUE(runTask(SocksProbe::waitPort(listening.serverPort(), timings)));
}
