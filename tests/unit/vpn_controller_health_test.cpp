/*
 * Runs a controller on a fake tunnel, with nodes that are plain TCP listeners on loopback, and
 * checks what the session does once a live connection goes bad. A test breaks the node, the fake
 * tunnel or both, then sets off a look by hand: through the health monitor, a watcher signal, fed
 * traffic samples or a status the engine reports. The outcome is read from the session status, the
 * error text, the notices and the fake tunnel's call log. That log is emptied once the first
 * connection stands, wherever starts or stops are counted, so that they belong to the reaction
 * under test.
 */
#include "controller_harness.h"
#include "run_task.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <functional>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace qrion;
using namespace std::chrono_literals;
using qrion::testing::ControllerHarness;
using qrion::testing::FakeTunnel;
using qrion::testing::runTask;
using qrion::testing::TestHttpServer;
using qrion::testing::TestReply;
using qrion::testing::TestRequest;

namespace {

// Compared whole with the controller's error, so a change of wording in the client has to be made
// here too.
const QString kStoppedAnswering = "Сервер перестал отвечать. Выбери другую локацию и подключись снова.";
// What follows a stop the client decided while the kill switch's block holds.
const QString kBlockHolds =
    " Kill Switch не пускает трафик мимо VPN. Нажми кнопку питания, чтобы отключить VPN и вернуть интернет.";
// The retry loop has two texts: this one with the kill switch off, the next one with it on.
const QString kRetrying = "Ни один сервер не отвечает — продолжаем попытки подключиться.";
const QString kRetryingBlocked = "Ни один сервер не отвечает — продолжаем попытки. Kill Switch не пускает трафик "
                                 "мимо VPN, пока связь не вернётся.";

// Timers that would act by themselves are set to ten minutes, longer than a test runs, so a check
// happens only when a test causes it. The short values are the ones the tests wait for.
Timings healthTimings()
{
    Timings t = qrion::testing::shortTimings();
    t.stableConnection = 10min;
    t.exitFirstCheck = 10min;
    t.exitCheckPeriod = 10min;
    t.healthPeriod = 10min;
    // Must stay well below the 400 ms for which the tests feed traffic, or a stall would not be
    // noticed before the samples end.
    t.healthStall = 150ms;
    t.healthRetryPause = 10ms;
    t.networkSettle = 20ms;
    // Must stay above the 50 ms after which the wake test asserts that no check has run yet.
    t.resumeSettle = 150ms;
    // Keeps the whole wake test inside the grace, so its failed checks all count as soon after the
    // wake.
    t.wakeGrace = 10min;
    // Pauses between 40 and 120 ms let several retry rounds fit into the five seconds a test
    // waits.
    t.retryPauseFirst = 40ms;
    t.retryPauseMax = 120ms;
    return t;
}

// A node on loopback: listening answers the controller's direct probe;
// closed, the port refuses.
struct Node {
    explicit Node(const char *address = "127.0.0.1")
    {
        server.listen(QHostAddress(QString::fromLatin1(address)));
        port = server.serverPort();
        link = QStringLiteral("vless://11111111-1111-1111-1111-111111111111@%1:%2?security=none#N%2")
                   .arg(QString::fromLatin1(address))
                   .arg(port);
    }
    // Only the listener goes; port and link keep their values, so a test can listen on the same
    // port again and bring the node back.
    void off() { server.close(); }

    QTcpServer server;
    quint16 port = 0;
    QString link;
};

// The API and DNS addresses point at loopback, so the test does not depend on an outside service.
// Both echo entries lead to the one local server.
AppConfig withEcho(const TestHttpServer &echo)
{
    AppConfig config = AppConfig::defaults();
    config.apiBaseUrl = "https://127.0.0.1:9/api";
    config.dohServices = {"https://127.0.0.1:9/dns-query", "https://127.0.0.1:9/resolve"};
    config.ipEchoUrls = {echo.url("/"), echo.url("/")};
    return config;
}

// Starts of the engine, single or balanced.
int starts(const FakeTunnel &tunnel)
{
    int count = 0;
    // The prefix matches "connect <link>" as well as "connectBalanced <links>", but not
    // "disconnect", which begins differently.
    for (const QString &call : tunnel.calls)
        count += call.startsWith("connect") ? 1 : 0;
    return count;
}

// Compares whole log entries, so an argument is part of the kind: "applyKillSwitch 0" matches,
// "applyKillSwitch" alone would not.
bool anyStop(const FakeTunnel &tunnel, const QString &kind)
{
    return tunnel.calls.contains(kind);
}

// Sends samples of bytes going out with the given answer rate until the
// watch has had time to grow suspicious.
void feed(FakeTunnel &tunnel, qint64 up, qint64 down, std::chrono::milliseconds span)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count()) {
        tunnel.report(VpnStats(up, down, "00:00:05"));
        // Waiting runs the event loop, which the controller's timers need. At 20 ms a sample, a
        // span of 400 ms gives about twenty.
        QTest::qWait(20);
    }
}

class ControllerHealth : public ::testing::Test {
protected:
    // Leaves the session connected with an empty call log. The settings are seeded before the
    // harness starts, because the controller takes its links and switches from storage.
    void start(bool autoFailover, const QStringList &links, bool killSwitch = false,
               std::optional<AppConfig> config = std::nullopt)
    {
        h = std::make_unique<ControllerHarness>(healthTimings(), config);
        h->seed({{"account_token", "tok"},
                 {"auto_failover", autoFailover ? "1" : "0"},
                 {"kill_switch", killSwitch ? "1" : "0"},
                 {"cached_links", links.join('\n')}});
        h->start();
        // Connected before the first connection, so the list also holds that connection's
        // statuses; a test interested only in what follows clears it.
        QObject::connect(h->controller->session(), &ConnectionSession::statusChanged, &watching,
                         [this] { shown << h->controller->session()->status(); });
        runTask(h->controller->session()->connect());
        ASSERT_EQ(h->controller->session()->status(), VpnStatus::connected);
        // Drops the first connection's own start, so starts() counts only what the session does
        // afterwards.
        h->tunnel->calls.clear();
    }

    void watchNotices()
    {
        QObject::connect(h->controller.get(), &VpnController::notice, &watching,
                         [this](ConnectionNotice kind, const QString &) { notices << kind; });
    }

    void TearDown() override
    {
        // The test body's nodes are already gone by now. Disconnecting as the user would also ends
        // a retry loop that is still running.
        if (h)
            runTask(h->controller->session()->disconnect());
    }

    // Members are destroyed in reverse order: the harness goes first, while the lists and the
    // receiver its signals write to still exist. Keep the harness last.
    QObject watching;
    QList<VpnStatus> shown;
    QList<ConnectionNotice> notices;
    std::unique_ptr<ControllerHarness> h;
};

} // namespace

TEST_F(ControllerHealth, AVerdictOnTheChosenNodeStopsWithTheTextAndKeepsTheKillSwitch)
{
    Node a;
    Node b;
    start(false, {a.link, b.link}, true);
    // Pins the session to one node. The second node stays up throughout, so a replacement would be
    // possible and the zero starts below mean something.
    h->controller->session()->select(h->controller->links().first());
    a.off();
    // Two separate faults: the closed port refuses the direct probe, and this makes the check
    // through the tunnel fail.
    h->tunnel->healthy = false;
    h->controller->session()->health().checkNow();
    QTRY_COMPARE_WITH_TIMEOUT(h->controller->session()->status(), VpnStatus::error, 5000);
    EXPECT_EQ(h->controller->error().value_or(""), kStoppedAnswering + kBlockHolds);
    EXPECT_TRUE(anyStop(*h->tunnel, "stopKeepingKillSwitch"));
    EXPECT_FALSE(anyStop(*h->tunnel, "disconnect")) << h->tunnel->calls.join(", ").toStdString();
    EXPECT_FALSE(anyStop(*h->tunnel, "applyKillSwitch 0"));
    EXPECT_EQ(starts(*h->tunnel), 0) << "the user's choice is not replaced";
}

TEST_F(ControllerHealth, AWakeWaitsForTheNetworkAndANetworkNotBackIsNoVerdict)
{
    Node a;
    start(false, {a.link});
    QSignalSpy checks(&h->controller->session()->health(), &TunnelHealthMonitor::checked);

    // Asleep, the node and the network went away.
    a.off();
    h->tunnel->healthy = false;
    // The wake alone sets off a look only after resumeSettle, 150 ms here, so nothing may have
    // been checked 50 ms later.
    Q_EMIT h->controller->session()->resumeWatcher().resumed();
    QTest::qWait(50);
    EXPECT_TRUE(checks.isEmpty()) << "looked before the network could be back";
    // The network reports itself: the look follows, fails, and nothing is
    // stopped while no node at all answers so soon after the wake.
    Q_EMIT h->controller->session()->networkWatcher().changed();
    QTRY_VERIFY_WITH_TIMEOUT(checks.size() >= 3, 5000);
    // Three failed checks are in; this leaves time for a stop that would wrongly follow them.
    QTest::qWait(300);
    EXPECT_EQ(h->controller->session()->status(), VpnStatus::connected);
    EXPECT_FALSE(anyStop(*h->tunnel, "stopKeepingKillSwitch"));
    EXPECT_FALSE(anyStop(*h->tunnel, "disconnect"));

    // Without a network event the look comes a few seconds after the wake.
    h->tunnel->healthy = true;
    // Forgets the failed checks, so that the single one awaited below is the one after this second
    // wake.
    checks.clear();
    Q_EMIT h->controller->session()->resumeWatcher().resumed();
    QTRY_COMPARE_WITH_TIMEOUT(checks.size(), 1, 5000);
    EXPECT_TRUE(checks.first().first().toBool());
}

// The start puts the node routes on the gateway of its moment: a change
// while it runs is looked at once it is connected, not dropped.
TEST_F(ControllerHealth, ANetworkChangeDuringAStartIsLookedAtOnceConnected)
{
    Node a;
    // Built by hand, since start() returns only after the connection stands and this test has to
    // act before that.
    h = std::make_unique<ControllerHarness>(healthTimings());
    h->seed({{"account_token", "tok"}, {"auto_failover", "0"}, {"cached_links", a.link}});
    h->start();
    h->tunnel->startDuration = 100ms;
    // Launched, not run to its end: the start takes 100 ms, and the signal must arrive while the
    // status is still connecting. The 20 ms of networkSettle run out within the start, so the
    // change has to be remembered.
    h->controller->launch(h->controller->session()->connect());
    ASSERT_EQ(h->controller->session()->status(), VpnStatus::connecting);
    Q_EMIT h->controller->session()->networkWatcher().changed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return h->tunnel->calls.contains("repinRoutes"); }, 5000))
        << h->tunnel->calls.join(", ").toStdString();
    EXPECT_EQ(h->controller->session()->phase(), SessionPhase::Phase::connected);
}

TEST_F(ControllerHealth, AGiveUpStopsTheEngineAndSaysSo)
{
    Node a;
    Timings t = healthTimings();
    // No attempt at a replacement is allowed, so a failed check leads straight to giving up even
    // though automatic choice is on.
    t.failoverAttempts = 0;
    h = std::make_unique<ControllerHarness>(t);
    h->seed({{"account_token", "tok"}, {"auto_failover", "1"}, {"cached_links", a.link}});
    h->start();
    runTask(h->controller->session()->connect());
    ASSERT_EQ(h->controller->session()->status(), VpnStatus::connected);
    h->tunnel->calls.clear();
    watchNotices();

    a.off();
    h->tunnel->healthy = false;
    h->controller->session()->health().checkNow();
    QTRY_COMPARE_WITH_TIMEOUT(h->controller->session()->status(), VpnStatus::error, 5000);
    EXPECT_EQ(h->controller->error().value_or(""), "VPN потерял связь. Проверь интернет и подключись снова.");
    // The session shows an error, which says nothing about the engine, so the fake tunnel's own
    // status is looked at as well.
    EXPECT_EQ(h->tunnel->currentStatus(), VpnStatus::disconnected) << "the old tunnel still runs";
    EXPECT_TRUE(anyStop(*h->tunnel, "stopKeepingKillSwitch"));
    EXPECT_EQ(starts(*h->tunnel), 0);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first(), ConnectionNotice::failoverGaveUp);
}

TEST_F(ControllerHealth, ADeadNodeFoundNowIsNotRestartedInTheSameRound)
{
    // Automatic choice with one VLESS node: nothing else to switch to. The
    // node answers again by the time failover looks, yet the round does not
    // start it; the engine is stopped and the client keeps trying.
    Node a;
    start(true, {a.link});
    a.off();
    h->tunnel->healthy = false;
    // Takes over the node's port later. It is also the context of the connection and the timer, so
    // neither can fire after it is gone.
    QTcpServer again;
    QObject::connect(&h->controller->session()->health(), &TunnelHealthMonitor::failing, &again, [&] {
        // Counted from the first sign of failure: 50 ms later the node listens on its old port and
        // the tunnel passes checks again, while the round is already under way.
        QTimer::singleShot(50, &again, [&] {
            again.listen(QHostAddress::LocalHost, a.port);
            h->tunnel->healthy = true;
        });
    });
    watchNotices();
    h->controller->session()->health().checkNow();
    // Both conditions are needed: the session is still connected when the wait begins, so the
    // status alone would be satisfied at once.
    QTRY_VERIFY_WITH_TIMEOUT(starts(*h->tunnel) == 1 && h->controller->session()->status() == VpnStatus::connected,
                             5000);
    EXPECT_FALSE(h->controller->error());
    // The engine was stopped first; only a later round started the node.
    const QStringList &calls = h->tunnel->calls;
    const qsizetype stopped = calls.indexOf("stopKeepingKillSwitch");
    const qsizetype started = calls.indexOf("connect " + a.link);
    // A missing entry has index -1, and any start would then seem to come after it. This makes
    // sure the stop was really logged before the order is compared.
    ASSERT_GE(stopped, 0) << calls.join(", ").toStdString();
    EXPECT_GT(started, stopped) << calls.join(", ").toStdString();
    EXPECT_EQ(starts(*h->tunnel), 1);
    EXPECT_EQ(notices, QList<ConnectionNotice>{ConnectionNotice::reconnecting});
}

TEST_F(ControllerHealth, AStallingChosenNodeEndsStoppedWithTheText)
{
    Node a;
    start(false, {a.link}, true);
    // The node still listens and the ordinary check still passes; only the larger download fails.
    // So the verdict can come from the throughput probe alone.
    h->tunnel->carriesBulk = false;
    // Bytes go out and none come back for 400 ms, against a stall limit of 150 ms.
    feed(*h->tunnel, 900, 0, 400ms);
    QTRY_COMPARE_WITH_TIMEOUT(h->controller->session()->status(), VpnStatus::error, 5000);
    EXPECT_EQ(h->controller->error().value_or(""), kStoppedAnswering + kBlockHolds);
    // One failed download is no verdict: a second one failed too.
    EXPECT_EQ(h->tunnel->calls.count("checkThroughput"), 2);
    EXPECT_TRUE(anyStop(*h->tunnel, "stopKeepingKillSwitch"));
    EXPECT_FALSE(anyStop(*h->tunnel, "disconnect"));
}

TEST_F(ControllerHealth, AStallingNodeInAutomaticModeIsSwitchedAway)
{
    Node a("127.0.0.1");
    // A second loopback address, so the nodes differ in host as well as port.
    Node b("127.0.0.2");
    TestHttpServer echo(TestHttpServer::Scheme::http);
    echo.route("GET", "/", [](const TestRequest &) { return TestReply::text("127.0.0.1\n"); });
    start(true, {a.link, b.link}, false, withEcho(echo));
    h->tunnel->carriesBulk = false;
    feed(*h->tunnel, 900, 0, 400ms);
    // The whole entry must match, so the new start is given the second node and nothing else.
    QTRY_VERIFY_WITH_TIMEOUT(h->tunnel->calls.contains("connectBalanced " + b.link), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(h->controller->session()->status(), VpnStatus::connected, 5000);
    EXPECT_FALSE(h->controller->error());
    // The filter looks for the link inside each entry, so it would find the node both in a single
    // start and within a balanced list.
    EXPECT_EQ(h->tunnel->calls.filter(a.link).size(), 0) << "the stalling node stays out";
}

TEST_F(ControllerHealth, SlowOrIdleTrafficNeverCallsForTheLargerProbe)
{
    struct Case {
        qint64 up;
        qint64 down;
    };
    // Bytes keep coming back, however slowly; or nothing is in flight.
    const QList<Case> cases{{900, 40}, {0, 0}, {0, 5000}};
    Node a;
    start(false, {a.link});
    // If the probe did run it would fail, so a wrong suspicion would show in the status as well as
    // in the log.
    h->tunnel->carriesBulk = false;
    for (const Case &c : cases) {
        feed(*h->tunnel, c.up, c.down, 400ms);
        QTest::qWait(100);
        EXPECT_EQ(h->tunnel->calls.count("checkThroughput"), 0) << c.up << " " << c.down;
        EXPECT_EQ(h->controller->session()->status(), VpnStatus::connected);
    }
}

TEST_F(ControllerHealth, EveryNodeDownThenOneBackConnectsByItselfWithTheKillSwitchHeld)
{
    Node a("127.0.0.1");
    Node b("127.0.0.2");
    start(true, {a.link, b.link}, true);
    bool nodesUp = false;
    // Replaces the fake's answer to a start: each attempt reads the flag anew, so flipping it
    // later lets the next attempt succeed without touching the controller.
    h->tunnel->onStart = [&nodesUp](FakeTunnel &t, const QStringList &) {
        t.report(VpnStatus::connecting);
        t.report(nodesUp ? VpnStatus::connected : VpnStatus::error);
    };
    watchNotices();
    shown.clear();
    // The engine drops by itself, with no call from the user, and that sets off the reconnecting.
    h->tunnel->report(VpnStatus::disconnected);
    QTRY_COMPARE_WITH_TIMEOUT(h->controller->error().value_or(""), kRetryingBlocked, 5000);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first(), ConnectionNotice::reconnecting);
    // Several rounds with growing pauses, and still trying.
    QTRY_VERIFY_WITH_TIMEOUT(starts(*h->tunnel) >= 5, 5000);
    EXPECT_EQ(h->controller->session()->status(), VpnStatus::connecting);

    nodesUp = true;
    QTRY_COMPARE_WITH_TIMEOUT(h->controller->session()->status(), VpnStatus::connected, 5000);
    EXPECT_FALSE(h->controller->error());
    // Shown throughout: reconnecting, never an error or a stop; the block
    // was never lifted.
    for (VpnStatus status : std::as_const(shown))
        EXPECT_TRUE(status == VpnStatus::connecting || status == VpnStatus::connected) << int(status);
    EXPECT_FALSE(anyStop(*h->tunnel, "disconnect")) << h->tunnel->calls.join(", ").toStdString();
    EXPECT_FALSE(anyStop(*h->tunnel, "applyKillSwitch 0"));
}

// Whatever the user does that stops the tunnel takes it over from the
// retry loop at once.
TEST_F(ControllerHealth, TheUsersStopEndsTheRetriesAtOnce)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<>(VpnController &)> act;
    };
    const std::vector<Case> cases = {
        {"disconnect", [](VpnController &c) { return c.session()->disconnect(); }},
        {"deleting the subscription", [](VpnController &c) { return c.deleteSubscription(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Node a("127.0.0.1");
        Node b("127.0.0.2");
        Timings t = healthTimings();
        // The loop is caught in a ten-minute pause when the user acts, so the stop has to break
        // into the pause to arrive within two seconds. The upper limit is raised too, as it would
        // otherwise stay at 120 ms.
        t.retryPauseFirst = 10min;
        t.retryPauseMax = 10min;
        h = std::make_unique<ControllerHarness>(t);
        // Automatic choice is not seeded and so keeps its default, which is on; the retry loop
        // depends on it.
        h->seed({{"account_token", "tok"}, {"cached_links", a.link + "\n" + b.link}});
        h->start();
        runTask(h->controller->session()->connect());
        h->tunnel->onStart = [](FakeTunnel &t, const QStringList &) { t.report(VpnStatus::error); };
        h->tunnel->report(VpnStatus::disconnected);
        // This text means the first round has failed and the loop is waiting. Clearing the log
        // earlier would leave starts of that round in it.
        QTRY_COMPARE_WITH_TIMEOUT(h->controller->error().value_or(""), kRetrying, 5000);
        h->tunnel->calls.clear();

        runTask(c.act(*h->controller));
        QTRY_COMPARE_WITH_TIMEOUT(h->controller->session()->status(), VpnStatus::disconnected, 2000);
        // Work still in flight gets its chance to log a late start before the log is compared.
        EXPECT_TRUE(qrion::testing::waitForBackgroundWork(*h->controller));
        // The exact list rules out a further start and a second stop alike.
        EXPECT_EQ(h->tunnel->calls, QStringList{"disconnect"}) << "a retry followed the user's stop";
        EXPECT_FALSE(h->controller->session()->busy());
    }
}
