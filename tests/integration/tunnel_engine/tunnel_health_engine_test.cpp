#include "engine_fixture.h"

#include "run_task.h"

#include <QJsonDocument>
#include "wait_for.h"

using namespace qrion;
using qrion::testing::runTask;

namespace {

// Collects the gateway of each route whose destination text matches exactly, so a stale route
// beside its replacement shows up as a second entry.
QStringList routeGateways(const StandinEnv &env, const QString &destination)
{
    QStringList gateways;
    for (const QJsonValue &value : env.routes()) {
        const QJsonObject route = value.toObject();
        if (route.value("destination").toString() == destination)
            gateways << route.value("gateway").toString();
    }
    return gateways;
}

} // namespace

TEST_F(EngineFixture, HealthCheckGoesThroughTheCoreAndFailsWhenTheNodeIsGone)
{
    config.connectivityCheckUrl = QStringLiteral("http://127.0.0.1:%1/generate_204").arg(http.serverPort());
    tunnel = makeTunnel();
    // Nothing runs: nothing to find wrong.
    EXPECT_TRUE(runTask(tunnel->checkHealth()));

    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses.size(), 2);
    const int before = http.requests;
    EXPECT_TRUE(runTask(tunnel->checkHealth()));
    EXPECT_EQ(http.requests, before + 1);

    node.close();
    EXPECT_FALSE(runTask(tunnel->checkHealth()));
    // The HTTP server is still up here, so a request sent around the closed node would have raised
    // the counter.
    EXPECT_EQ(http.requests, before + 1);

    runTask(tunnel->disconnect());
    expectNothingLeft();
}

TEST_F(EngineFixture, NetworkChangeMovesNodeRoutesToTheNewGatewayAndLeavesKillSwitchAlone)
{
    killSwitch = true;
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses.size(), 2);
    const QStringList filters = env.filtersInForce();
    ASSERT_TRUE(env.killSwitchHeld());

    // Same network: nothing moves.
    env.clearLog();
    EXPECT_FALSE(runTask(tunnel->repinRoutes()));
    EXPECT_EQ(steadyLog(), (QList<QStringList>{{"iphlpapi", "GetIpForwardTable2"}}));

    // A new network behind a new gateway: the host route is moved, the
    // tunnel's own routes and the filters stay.
    env.setGateway(QStringLiteral("10.20.0.1"));
    env.clearLog();
    EXPECT_TRUE(runTask(tunnel->repinRoutes()));
    // The comparison is ordered: one table read, then the delete through the old gateway, then the
    // create through the new one.
    const QList<QStringList> expected{
        {"iphlpapi", "GetIpForwardTable2"},
        {"iphlpapi", "DeleteIpForwardEntry2", "127.0.0.1/32", "192.168.1.1", "12"},
        {"iphlpapi", "CreateIpForwardEntry2", "127.0.0.1/32", "10.20.0.1", "12", "1"},
    };
    EXPECT_EQ(steadyLog(), expected);
    EXPECT_EQ(routeGateways(env, "127.0.0.1"), QStringList{"10.20.0.1"});
    EXPECT_EQ(routeGateways(env, "0.0.0.0"), QStringList{"10.0.85.1"});
    EXPECT_EQ(env.filtersInForce(), filters);
    EXPECT_EQ(tunnel->currentStatus(), VpnStatus::connected);

    // The old route may refuse to go; the new one still goes in, and the old
    // one is taken out with the rest at the end.
    env.setGateway(QStringLiteral("172.16.5.1"));
    env.failOn(QStringLiteral("iphlpapi"), {"DeleteIpForwardEntry2"}, 5, {}, 1);
    EXPECT_TRUE(runTask(tunnel->repinRoutes()));
    EXPECT_TRUE(routeGateways(env, "127.0.0.1").contains("172.16.5.1"));

    runTask(tunnel->disconnect());
    expectNothingLeft();
}

TEST_F(EngineFixture, RepinWithoutATunnelDoesNothing)
{
    env.setGateway(QStringLiteral("10.20.0.1"));
    EXPECT_FALSE(runTask(tunnel->repinRoutes()));
    // Without a connection not even the route table is read, unlike the unchanged-network case
    // above, which logs one read.
    EXPECT_TRUE(env.log().isEmpty());
}

TEST_F(EngineFixture, TheLargerProbeNeedsAtLeast64KilobytesThroughTheCore)
{
    struct Case {
        int bytes;
        bool passes;
    };
    // The sizes lie on either side of 65,536 bytes; they bracket the limit and do not pin its
    // exact value.
    const QList<Case> cases{{70'000, true}, {20'000, false}};
    for (const Case &c : cases) {
        config.throughputProbeUrl = QStringLiteral("http://127.0.0.1:%1/bytes/%2").arg(http.serverPort()).arg(c.bytes);
        tunnel = makeTunnel();
        // Nothing runs: nothing to find wrong.
        EXPECT_TRUE(runTask(tunnel->checkThroughput()));
        // The wait below counts from zero, so reports from the previous round must go first.
        statuses.clear();
        runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
        WAIT_EQ(statuses.size(), 2);
        const int before = http.requests;
        EXPECT_EQ(runTask(tunnel->checkThroughput()), c.passes) << c.bytes;
        // The request arrives in both cases, which ties the 20,000-byte failure to the size of the
        // answer and not to an unreachable server.
        EXPECT_EQ(http.requests, before + 1);
        runTask(tunnel->disconnect());
        expectNothingLeft();
    }
}
