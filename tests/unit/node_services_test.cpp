/*
 * Tests three services around nodes: ranking them by connect time, finding the exit address
 * through web services, and reporting a measurement per node. The services take their connector,
 * measurer and sender as functions, so most tests pass small coroutines that return a set value or
 * throw, and runTask runs the resulting task to its end. Other tests use real sockets on the
 * loopback address and local HTTP or DoH servers. Lambdas capture the test's locals by reference,
 * so those must outlive the tasks.
 */
#include "fake_doh_service.h"
#include "qt_test_printers.h"
#include "run_task.h"
#include "scoped_app_config.h"
#include "tunnel/exit_ip_service.h"
#include "tunnel/node_probe.h"
#include "tunnel/node_telemetry.h"
#include "net/socket_connect.h"
#include "util/pause.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace qrion;
using namespace qrion::testing;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// An IPv6 host has to be given with its brackets, as in "[::1]", because the port follows after a
// colon.
NodeLink link(const QString &host, int port, const QString &name)
{
    return NodeLink::parse(QStringLiteral("vless://0000@%1:%2?security=none#%3").arg(host).arg(port).arg(name));
}

QStringList names(const QList<ProbeResult> &results)
{
    QStringList out;
    for (const ProbeResult &r : results)
        out << r.link.name();
    return out;
}

// Completes without any network, which lets a test fix each node's latency; std::nullopt means the
// node could not be reached.
QCoro::Task<NodeProbe::Latency> latencyOf(NodeProbe::Latency value)
{
    co_return value;
}

QCoro::Task<int> measured(int value)
{
    co_return value;
}

QCoro::Task<int> measureFails()
{
    throw std::runtime_error("core did not start");
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself instead of being kept in the task until someone awaits it.
    co_return 0;
}

QCoro::Task<> sent()
{
    co_return;
}

QCoro::Task<> sendFails()
{
    throw std::runtime_error("offline");
    // Needed for the same reason as in measureFails: the error has to arrive through the task.
    co_return;
}

// Probes running at this moment, and the most there ever were.
struct InFlight {
    int now = 0;
    int most = 0;
};

// Connects for real and holds the connection a moment, so that probes
// overlap as far as the ranking lets them.
QCoro::Task<NodeProbe::Latency> holdConnection(InFlight *inFlight, QString host, quint16 port)
{
    // The count goes up before the comparison, so the probe that is just starting is included in
    // the maximum.
    inFlight->most = std::max(inFlight->most, ++inFlight->now);
    QTcpSocket socket;
    bool connected = false;
    // An exception must not end the coroutine here, since the socket still has to be closed and
    // the running count lowered. The flag stays false and the probe reports no latency.
    try {
        connected = co_await SocketConnect::within(&socket, host, port, 2s, "a node probe test");
    } catch (const std::exception &) {
    }
    co_await pauseFor(20ms);
    socket.abort();
    --inFlight->now;
    co_return connected ? NodeProbe::Latency(1ms) : std::nullopt;
}

} // namespace

TEST(NodeProbeTest, RanksTheFirstNodesOfALargeSubscriptionAFewAtATime)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int accepted = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        // Takes connections until none is pending, so the count stays right even if several are
        // waiting when the signal arrives.
        while (QTcpSocket *socket = listener.nextPendingConnection()) {
            ++accepted;
            // The sockets belong to the listener and would otherwise pile up until it is
            // destroyed.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    InFlight inFlight;
    // The limit handed to the connector is ignored; holdConnection uses its own 2 s.
    NodeProbe probe([&](QString host, qint64 port, std::chrono::milliseconds) {
        return holdConnection(&inFlight, std::move(host), static_cast<quint16>(port));
    });
    QList<NodeLink> links;
    QStringList firstNames;
    // Three times as many nodes as may be ranked, all at one address and differing only in name,
    // so the accepted count equals the number of probes that connected.
    for (int i = 0; i < 3 * NodeProbe::kMaxRanked; ++i) {
        links << link("127.0.0.1", listener.serverPort(), QStringLiteral("n%1").arg(i));
        if (i < NodeProbe::kMaxRanked)
            firstNames << links.last().name();
    }

    const QList<ProbeResult> ranked = runTask(probe.rank(links));

    // Both lists are sorted because each successful probe reports the same 1 ms: the test is about
    // which nodes are ranked, not their order.
    QStringList rankedNames = names(ranked);
    rankedNames.sort();
    firstNames.sort();
    EXPECT_EQ(rankedNames, firstNames);
    for (const ProbeResult &result : ranked)
        EXPECT_TRUE(result.latency) << result.link.name().toStdString();
    // Has to match exactly: a smaller maximum would mean that probes wait needlessly, a larger one
    // that the bound does not hold.
    EXPECT_EQ(inFlight.most, NodeProbe::kMaxInFlight);
    EXPECT_EQ(inFlight.now, 0);
    // The listener sees each probe's connection a little after the probe;
    // none arrives for the nodes beyond the first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return accepted >= NodeProbe::kMaxRanked; }, 2000));
    // Gives a surplus connection time to show up before the exact count is checked.
    QTest::qWait(100);
    EXPECT_EQ(accepted, NodeProbe::kMaxRanked);
}

TEST(NodeProbeTest, RanksReachableNodesFastestFirstThenTheRestInOrder)
{
    QStringList asked;
    const QHash<QString, NodeProbe::Latency> latencies = {
        {"a.test", 30ms}, {"b.test", std::nullopt}, {"c.test", 10ms}, {"d.test", 20ms}, {"e.test", std::nullopt}};
    NodeProbe probe([&](QString host, qint64 port, std::chrono::milliseconds limit) {
        EXPECT_EQ(port, 443);
        EXPECT_EQ(limit, NodeProbe::kLimit);
        asked << host;
        return latencyOf(latencies.value(host));
    });
    const QList<NodeLink> links = {link("a.test", 443, "A"), link("b.test", 443, "B"),
                                    NodeLink::parse("vless://no-at-sign#X"), link("c.test", 443, "C"),
                                    link("d.test", 443, "D"), link("e.test", 443, "E")};
    const QList<ProbeResult> ranked = runTask(probe.rank(links));
    // C, D and A come by latency (10, 20 and 30 ms); B, X and E have none and keep their order
    // from the list.
    EXPECT_EQ(names(ranked), (QStringList{"C", "D", "A", "B", "X", "E"}));
    EXPECT_EQ(ranked.first().latency, 10ms);
    // X has no "@" and so an empty host. It still appears in the ranking, but the connector is not
    // asked about it.
    EXPECT_FALSE(asked.contains(QString()));
    // An empty list gives an empty ranking.
    EXPECT_TRUE(runTask(probe.rank({})).isEmpty());
}

TEST(NodeProbeTest, StandardConnectorMeasuresRealConnectsWithinItsLimits)
{
    // Declared first and so destroyed last, which keeps the configuration in place for as long as
    // the servers and the resolver exist.
    ScopedAppConfig config{ScopedAppConfig::trustingTestCa()};
    FakeDohService doh;
    TestReply silent;
    silent.silent = true;
    doh.setReply("silent.qrion.test", silent);
    doh.setAddress("open.qrion.test", "127.0.0.1");

    QTcpServer open;
    ASSERT_TRUE(open.listen(QHostAddress::LocalHost));
    quint16 closedPort = 0;
    {
        // The scope closes the listener again, leaving a port number on which a connection is
        // refused at once.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        closedPort = closed.serverPort();
    }
    // A listener whose queue is full drops further connection attempts.
    QTcpServer full;
    full.setListenBacklogSize(0);
    ASSERT_TRUE(full.listen(QHostAddress::LocalHost));
    full.pauseAccepting();
    // The sockets are kept until the test ends, because destroying them would free their places in
    // the queue.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, full.serverPort());
    }
    // connectToHost() only starts connecting; the event loop has to run for the attempts to reach
    // the queue.
    QTest::qWait(100);

    DohResolver::Options options;
    options.services = {doh.url()};
    options.receiveTimeout = 5s;
    // Far below the resolver's 5 s, so the time measured around the ranking tells which of the two
    // limits ended the silent lookup.
    const auto limit = 300ms;
    auto resolver = std::make_shared<DohResolver>(options);
    // The name is looked up before the clock starts: a slow first TLS set-up
    // (sanitizers, a loaded machine) must not count against the probe's limit.
    EXPECT_EQ(runTask(resolver->resolve("open.qrion.test")), "127.0.0.1");
    NodeProbe probe(NodeProbe::socketConnector(resolver), limit);
    const QList<NodeLink> links = {link("silent.qrion.test", open.serverPort(), "silent lookup"),
                                    link("127.0.0.1", closedPort, "refused"),
                                    link("127.0.0.1", full.serverPort(), "silent connect"),
                                    link("open.qrion.test", open.serverPort(), "by name"),
                                    link("[::1]", open.serverPort(), "IPv6 refused"),
                                    link("127.0.0.1", open.serverPort(), "by address")};
    QElapsedTimer clock;
    clock.start();
    const QList<ProbeResult> ranked = runTask(probe.rank(links));
    // Cut off by the probe's limits, not by the resolver's own 5 s.
    EXPECT_LT(clock.elapsed(), 2000);
    const QStringList order = names(ranked);
    // The four nodes without a connection keep their order from the list. The two that answer are
    // checked without regard to order, as their real connect times vary from run to run.
    EXPECT_EQ(order.mid(2), (QStringList{"silent lookup", "refused", "silent connect", "IPv6 refused"}));
    EXPECT_TRUE(order.mid(0, 2).contains("by name") && order.mid(0, 2).contains("by address"));
    EXPECT_TRUE(ranked[0].latency && ranked[1].latency);
    EXPECT_LT(*ranked[0].latency, 300ms);
    // The silent lookup runs on until the resolver's own limit: let it end
    // before its server and resolver go away.
    QTest::qWait(int(std::chrono::duration_cast<std::chrono::milliseconds>(options.receiveTimeout).count()) + 500);
}

TEST(ExitIpServiceTest, AcceptsOnlyADottedIpv4AnswerAndAsksInOrder)
{
    ScopedAppConfig config{ScopedAppConfig::trustingTestCa()};
    TestHttpServer first;
    TestHttpServer second;
    ExitIpService service(QStringList{first.url("/"), second.url("/")});
    // In the first row both services give a usable address and the first one's is expected. In the
    // others an address inside HTML or sent with status 500 does not count, and blanks around one
    // are trimmed.
    const struct {
        const char *name;
        TestReply first;
        TestReply second;
        std::optional<QString> expected;
    } cases[] = {
        {"line break trimmed", TestReply::text("203.0.113.5\n"), TestReply::text("198.51.100.1"), "203.0.113.5"},
        {"IPv6 rejected", TestReply::text("2001:db8::1"), TestReply::text("198.51.100.1"), "198.51.100.1"},
        {"HTML rejected", TestReply::text("<html>203.0.113.5</html>", 200, "text/html"), TestReply::text(" 198.51.100.1 "),
         "198.51.100.1"},
        {"error status", TestReply::text("203.0.113.5", 500), TestReply::text("198.51.100.1"), "198.51.100.1"},
        {"neither", TestReply::text(""), TestReply::text("unknown"), std::nullopt},
    };
    for (const auto &c : cases) {
        // The handler holds its own copy of the reply, and each round sets the route anew for its
        // row.
        first.route("GET", "/", [r = c.first](const TestRequest &) { return r; });
        second.route("GET", "/", [r = c.second](const TestRequest &) { return r; });
        EXPECT_EQ(runTask(service.fetch()), c.expected) << c.name;
    }
    EXPECT_EQ(first.requests().last().header("Accept"), "text/plain");
}

TEST(ExitIpServiceTest, EveryLookOpensItsOwnConnection)
{
    // Behind a balancer a kept-alive connection keeps reaching one node.
    ScopedAppConfig config{ScopedAppConfig::trustingTestCa()};
    TestHttpServer echo;
    echo.route("GET", "/", [](const TestRequest &) {
        TestReply reply = TestReply::text("203.0.113.5");
        reply.keepOpen = true;
        return reply;
    });
    ExitIpService service(QStringList{echo.url("/"), echo.url("/")});
    for (int look = 1; look <= 3; ++look) {
        EXPECT_EQ(runTask(service.fetch()), "203.0.113.5");
        // The server leaves its connections open, so a client that reused them would stay at 1
        // here. The count also shows that a good answer ends the look: asking the second,
        // identical URL as well would add two connections each time.
        EXPECT_EQ(echo.acceptedConnections(), look);
    }
}

TEST(ExitIpServiceTest, IsIpv4AndMatchNode)
{
    const struct {
        const char *text;
        bool ipv4;
    } cases[] = {{"0.0.0.0", true},      {"255.255.255.255", true}, {"1.2.3", false},       {"1.2.3.4.5", false},
                 {"256.1.1.1", false},   {"01234.1.1.1", false},    {"1..2.3", false},      {"1.2.3.-4", false}, {"1.2.3.+4", false},
                 {" 1.2.3.4", false},    {"a.b.c.d", false},        {"001.002.003.004", true}};
    for (const auto &c : cases)
        EXPECT_EQ(ExitIpService::isIpv4(c.text), c.ipv4) << c.text;

    const QList<NodeLink> links = {link("node.test", 443, "N"), link("203.0.113.5", 443, "First"),
                                    link("203.0.113.5", 8443, "Second")};
    // Two nodes share this host on different ports. An exit address carries no port, so the
    // earlier node in the list is taken.
    EXPECT_EQ(ExitIpService::matchNode(links, "203.0.113.5")->name(), "First");
    EXPECT_FALSE(ExitIpService::matchNode(links, "203.0.113.6"));
}

TEST(NodeTelemetryTest, ReportsEachMeasuredNodeOnce)
{
    const QList<NodeLink> links = {link("a.test", 443, "A"), link("203.0.113.5", 443, "B"), link("c.test", 443, "C")};
    // A result of -1 marks a node that does not work: it is reported with ok false and no latency,
    // while 0 is an ordinary latency. A measurement that throws leaves its node out of the list,
    // and if all of them throw nothing is sent, so the expected value is empty.
    const struct {
        const char *name;
        QList<std::optional<int>> results; // none: the measurement fails
        bool sendFails;
        std::optional<Json> expected;
    } cases[] = {
        {"one not working",
         {12, -1, 0},
         false,
         Json::array({{{"address", "a.test"}, {"ok", true}, {"latency_ms", 12}},
                      {{"address", "203.0.113.5"}, {"ok", false}},
                      {{"address", "c.test"}, {"ok", true}, {"latency_ms", 0}}})},
        {"one failing",
         {12, std::nullopt, 7},
         false,
         Json::array({{{"address", "a.test"}, {"ok", true}, {"latency_ms", 12}},
                      {{"address", "c.test"}, {"ok", true}, {"latency_ms", 7}}})},
        {"all failing", {std::nullopt, std::nullopt, std::nullopt}, false, std::nullopt},
        {"send fails", {5, 5, 5}, true, Json::array({{{"address", "a.test"}, {"ok", true}, {"latency_ms", 5}},
                                                     {{"address", "203.0.113.5"}, {"ok", true}, {"latency_ms", 5}},
                                                     {{"address", "c.test"}, {"ok", true}, {"latency_ms", 5}}})},
    };
    for (const auto &c : cases) {
        QStringList measuredUris;
        std::optional<Json> reports;
        NodeTelemetry telemetry(
            [&](QString uri) {
                // The number of addresses seen so far is the index of this measurement, so it has
                // to be read before the append: the first call takes results[0], the second
                // results[1].
                const auto result = c.results.at(measuredUris.size());
                measuredUris << uri;
                return result ? measured(*result) : measureFails();
            },
            [&](std::vector<Json> list) {
                // Stored before the outcome of sending is chosen, so the row whose send fails can
                // still compare the list.
                reports = Json(list);
                return c.sendFails ? sendFails() : sent();
            });
        // Nothing in this loop catches an exception, so reportFor has to absorb failed
        // measurements and a failed send itself.
        runTask(telemetry.reportFor(links));
        // All three nodes are measured once and in order, also after an earlier one has failed.
        EXPECT_EQ(measuredUris, (QStringList{links[0].uri(), links[1].uri(), links[2].uri()})) << c.name;
        EXPECT_EQ(reports, c.expected) << c.name;
    }
}
