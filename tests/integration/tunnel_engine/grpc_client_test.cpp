// The gRPC client against the stand-in core's statistics service: one kept
// connection, a restarted or moved service, and services that fail.
#include "local_servers.h"
#include "standin_env.h"

#include "run_task.h"
#include "net/grpc_client.h"
#include "windows/socks_probe.h"
#include "windows/stats_service_client.h"
#include "windows/stats_service_message.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <vector>

using namespace qrion;
using qrion::testing::runTask;

namespace {

using Totals = std::pair<qint64, qint64>;

// Default limit for a call; the test of failing services passes a shorter one.
constexpr std::chrono::milliseconds kLimit{2000};

// Port 0 lets the system pick an unused port. The probe closes on return, so the port can be
// listened on again.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QCoro::Task<Totals> totals(GrpcClient &client, quint16 port, std::chrono::milliseconds limit = kLimit)
{
    return StatsServiceClient::trafficTotals(client, QStringLiteral("127.0.0.1"), port,
                                             QString::fromLatin1(StatsServiceMessage::kXrayService), {}, limit);
}

// Several calls at once, each answered on its own stream.
QCoro::Task<std::vector<Totals>> together(GrpcClient &client, quint16 port, int count)
{
    // A QCoro task runs as soon as it is created, so this loop has every call under way before the
    // first one is awaited below.
    std::vector<QCoro::Task<Totals>> calls;
    for (int i = 0; i < count; ++i)
        calls.push_back(totals(client, port));
    std::vector<Totals> answers;
    // Answers come back in the order the calls were made, whichever finished first.
    for (const auto &call : calls)
        answers.push_back(co_await call);
    co_return answers;
}

class GrpcClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(QDir(env.tempDir()).filePath("core.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral(R"({"inbounds":[{"tag":"api","listen":"127.0.0.1","port":%1,"protocol":"dokodemo-door"}],)"
                           R"("outbounds":[{"protocol":"freedom"}]})")
                .arg(apiPort)
                .toUtf8());
        // Closing flushes the configuration to disk before the core is started on it.
        file.close();
        startCore();
    }

    void TearDown() override
    {
        // The process is ended and waited for here, before the QProcess member is destroyed.
        core.terminate();
        core.waitForFinished(3000);
    }

    void startCore()
    {
        core.start(QDir(StandinEnv::standinsDir()).filePath("xray"),
                   {"run", "-c", QDir(env.tempDir()).filePath("core.json")});
        // Returns only once the port has been waited for, so a test's first call does not race the
        // core's start.
        ASSERT_TRUE(runTask(SocksProbe::waitPort(apiPort, TunnelTimings{})));
    }

    // The core comes back on the same port with the same configuration, so a relay made before the
    // restart still points at it.
    void restartCore()
    {
        core.terminate();
        ASSERT_TRUE(core.waitForFinished(3000));
        startCore();
    }

    StandinEnv env;
    // Chosen once per test, before SetUp writes it into the configuration.
    quint16 apiPort = freePort();
    QProcess core;
};

} // namespace

TEST_F(GrpcClientTest, KeepsOneConnectionThroughCallsAndRestartsOfTheService)
{
    // The client sees the restart when the service's side closes, or only
    // when its next call goes out on the dead connection.
    for (const bool lazyClose : {false, true}) {
        SCOPED_TRACE(lazyClose ? "closed on next use" : "closed at once");
        // Relay and client are new in each round, so the count of accepted connections starts
        // afresh.
        CountingRelay relay(apiPort);
        relay.lazyClose = lazyClose;
        GrpcClient client;
        Totals last = runTask(totals(client, relay.serverPort()));
        // Each answer is compared with the first call's totals, not with its neighbours: the four
        // overlap, so their order at the service is not fixed.
        for (const Totals &answer : runTask(together(client, relay.serverPort(), 4))) {
            // Each call's own request and answer count on the statistics inbound.
            EXPECT_GT(answer.first, last.first);
            EXPECT_GT(answer.second, last.second);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_NO_THROW(runTask(totals(client, relay.serverPort())));
        // One call, four together and three in a row: eight calls over one connection.
        EXPECT_EQ(relay.accepted, 1);

        restartCore();
        // The first call after the restart must succeed by itself, without the caller retrying;
        // the second reuses the new connection, so the count stops at 2.
        EXPECT_NO_THROW(runTask(totals(client, relay.serverPort())));
        EXPECT_NO_THROW(runTask(totals(client, relay.serverPort())));
        EXPECT_EQ(relay.accepted, 2);
    }
}

TEST_F(GrpcClientTest, FollowsTheServiceToAnotherPort)
{
    CountingRelay first(apiPort);
    CountingRelay second(apiPort);
    GrpcClient client;
    // The client keeps a connection only to the latest port: first is dialled, reused, left for
    // second, then dialled again, which gives 2 and 1.
    for (CountingRelay *relay : {&first, &first, &second, &second, &first})
        EXPECT_NO_THROW(runTask(totals(client, relay->serverPort())));
    EXPECT_EQ(first.accepted, 2);
    EXPECT_EQ(second.accepted, 1);
}

TEST_F(GrpcClientTest, AServiceThatCannotAnswerFailsTheCallWithinItsLimit)
{
    quint16 closedPort = 0;
    {
        // Listening and then closing yields a port number where a connection is refused.
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost, 0);
        closedPort = gone.serverPort();
    }
    NodeServer hangsUp;
    // Connections to this one open, but nothing ever writes an answer, so only the limit can end
    // the call.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    const struct {
        const char *name;
        quint16 port;
    } cases[] = {{"refused", closedPort}, {"hangs up", hangsUp.serverPort()}, {"silent", silent.serverPort()}};
    constexpr std::chrono::milliseconds limit{500};
    for (const auto &service : cases) {
        SCOPED_TRACE(service.name);
        GrpcClient client;
        QElapsedTimer clock;
        clock.start();
        // With a limit of 500 ms the call has to fail in under 2000 ms.
        EXPECT_THROW(runTask(totals(client, service.port, limit)), std::runtime_error);
        // Some slack for a busy machine; a wait that ignored the limit would
        // sit out the runner's own.
        EXPECT_LT(clock.elapsed(), limit.count() + 1500);
    }
}
