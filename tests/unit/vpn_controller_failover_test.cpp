#include "controller_harness.h"
#include "run_task.h"
#include "scoped_app_config.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace qrion;
using namespace std::chrono_literals;
using qrion::testing::ControllerHarness;
using qrion::testing::FakeTunnel;
using qrion::testing::runTask;
using qrion::testing::TestHttpServer;
using qrion::testing::TestReply;
using qrion::testing::TestRequest;

namespace {

const QString nodeA = "vless://11111111-1111-1111-1111-111111111111@127.0.0.1:9?security=none#A";
const QString nodeB = "vless://22222222-2222-2222-2222-222222222222@127.0.0.2:9?security=none#B";

// Counts single and balanced starts together; "disconnect" and the permission request do not have
// the prefix.
int starts(const FakeTunnel &tunnel)
{
    int count = 0;
    for (const QString &call : tunnel.calls)
        count += call.startsWith("connect") ? 1 : 0;
    return count;
}

// Shares one harness per test. Tests that need other timings, an echo server or a second
// controller build their own and leave this one unstarted.
class ControllerFailover : public ::testing::Test {
protected:
    // Leaves a confirmed connection and an empty call record, so starts() afterwards counts only
    // what followed. A failed ASSERT here leaves just this helper, and the calling test runs on.
    void start(bool autoFailover = true, QStringList links = {nodeA, nodeB})
    {
        harness.seed({{"account_token", "tok"},
                      {"auto_failover", autoFailover ? "1" : "0"},
                      {"cached_links", links.join('\n')}});
        harness.start();
        runTask(controller.session()->connect());
        ASSERT_EQ(controller.session()->status(), VpnStatus::connected);
        tunnel->calls.clear();
    }

    // The core dies on its own.
    void drop() { tunnel->report(VpnStatus::disconnected); }

    ControllerHarness harness;
    FakeTunnel *tunnel = harness.tunnel;
    VpnController &controller = *harness.controller;
};

} // namespace

// Six drops in a row are each answered by one start, and the seventh ends in an error. The drops
// must follow each other quickly, because a connection that lasts long enough renews the attempts.
TEST_F(ControllerFailover, ReconnectsAfterADropUntilTheAttemptsAreUsedUp)
{
    start();
    for (int attempt = 1; attempt <= 6; ++attempt) {
        drop();
        // Waits for the start before the status: right after the drop the status may still be the
        // old connected, and checking it first would pass too early.
        QTRY_COMPARE_WITH_TIMEOUT(starts(*tunnel), attempt, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::connected, 3000);
    }
    drop();
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::error, 3000);
    EXPECT_EQ(controller.error(), QString("VPN потерял связь. Проверь интернет и подключись снова."));
    EXPECT_EQ(starts(*tunnel), 6) << "no seventh attempt";
}

// Makes eight starts in all, two more than one set allows. Five come before the stable spell and
// three after it, so without a fresh set the seventh would never come.
TEST_F(ControllerFailover, AStableConnectionEarnsAFreshSetOfAttempts)
{
    start();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        drop();
        QTRY_COMPARE_WITH_TIMEOUT(starts(*tunnel), attempt, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::connected, 3000);
    }
    // Stays connected a little longer than the stable time, with 150 ms to spare for a late timer.
    QTest::qWait(int(controller.timings().stableConnection.count()) + 150);
    for (int attempt = 6; attempt <= 8; ++attempt) {
        drop();
        QTRY_COMPARE_WITH_TIMEOUT(starts(*tunnel), attempt, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::connected, 3000);
    }
}

TEST_F(ControllerFailover, NoFailoverWithoutAutomaticChoiceOrAfterTheUsersStop)
{
    start(false);
    drop();
    // That nothing happens can only be seen by waiting: three pauses are ample for an attempt to
    // show up if one were planned.
    QTest::qWait(int(controller.timings().failoverPause.count()) * 3);
    EXPECT_EQ(starts(*tunnel), 0);
    EXPECT_EQ(controller.session()->status(), VpnStatus::disconnected);

    ControllerHarness h;
    h.seed({{"account_token", "tok"}, {"cached_links", nodeA + "\n" + nodeB}});
    h.start();
    runTask(h.controller->session()->connect());
    h.tunnel->calls.clear();
    h.tunnel->report(VpnStatus::disconnected);
    // The user stops during the pause before the attempt.
    QTRY_VERIFY_WITH_TIMEOUT(h.controller->session()->status() == VpnStatus::connecting, 1000);
    // The session already shows connecting while it pauses, though no start has been made.
    // Stopping here must cancel the planned attempt, hence zero starts below.
    runTask(h.controller->session()->disconnect());
    QTest::qWait(int(h.controller->timings().failoverPause.count()) * 3);
    EXPECT_EQ(starts(*h.tunnel), 0);
    EXPECT_FALSE(h.controller->error().has_value());
}

// Here the stop meets an attempt whose start has already been made, not the pause before it.
// Giving up on that start must then bring no error, no notice and no new attempt.
TEST_F(ControllerFailover, AStopDuringTheAttemptEndsAsAPlainStop)
{
    start(true, {nodeA});
    QSignalSpy notices(&controller, &VpnController::notice);
    // The attempt's start never gets confirmed: the user stops meanwhile.
    tunnel->onStart = [](FakeTunnel &t, const QStringList &) { t.report(VpnStatus::connecting); };
    drop();
    // Waits until the start is on record, so that the stop falls within the attempt.
    QTRY_COMPARE_WITH_TIMEOUT(starts(*tunnel), 1, 3000);
    runTask(controller.session()->disconnect());
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::disconnected, 3000);
    // Twice the confirmation time plus the pause, enough for the abandoned attempt to run out and
    // for another to begin if the stop had not ended both.
    QTest::qWait(int((controller.timings().confirmation + controller.timings().failoverPause).count()) * 2);
    EXPECT_EQ(controller.session()->status(), VpnStatus::disconnected);
    EXPECT_FALSE(controller.error().has_value()) << controller.error().value_or("").toStdString();
    EXPECT_EQ(notices.count(), 0);
    EXPECT_EQ(starts(*tunnel), 1) << "no further start after the stop";
}

TEST_F(ControllerFailover, ExitNodeChangesOnlyAfterTwoSightings)
{
    TestHttpServer echo(TestHttpServer::Scheme::http);
    // One answer for each look: A, B, A, B, B. If a single sighting were enough, the list shown
    // would be none, A, B, A, B instead of none, A, B.
    QStringList answers = {"10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.2", "10.0.0.2"};
    QStringList shown;
    echo.route("GET", "/", [&](const TestRequest &) {
        // Once the list is used up the answer stays at B, so further looks do not change the
        // result.
        const QString ip = answers.isEmpty() ? QString("10.0.0.2") : answers.takeFirst();
        return TestReply::text(ip.toUtf8() + "\n");
    });
    AppConfig config = qrion::testing::ScopedAppConfig::closedServices();
    config.ipEchoUrls = {echo.url("/"), echo.url("/")};
    ControllerHarness h(qrion::testing::shortTimings(), config);
    h.seed({{"account_token", "tok"}, {"cached_links", nodeA + "\n" + nodeB}});
    h.start();
    // Declared after the harness and the list, so it is destroyed first and the lambda cannot run
    // while they go away.
    QObject watching;
    QObject::connect(h.controller.get(), &VpnController::changed, &watching, [&] {
        const QString uri =
            h.controller->session()->exitNode() ? h.controller->session()->exitNode()->uri() : QString();
        // The signal also fires for other changes, so only a uri that differs from the last is
        // kept. An empty string stands for no exit shown.
        if (shown.isEmpty() || shown.last() != uri)
            shown << uri;
    });
    runTask(h.controller->session()->connect());
    // last() is reached only when the answers are used up; by then the connection has long put
    // entries into the list.
    QTRY_VERIFY_WITH_TIMEOUT(answers.isEmpty() && shown.last() == nodeB, 5000);
    EXPECT_EQ(shown, QStringList({"", nodeA, nodeB})) << "A, B once, A again, then B twice";
}

TEST_F(ControllerFailover, ExitLooksRunOneAtATimeAndLateAnswersAreDropped)
{
    // A slow echo: every look is still running when the next period starts.
    constexpr auto answerDelay = 300ms;
    TestHttpServer echo(TestHttpServer::Scheme::http);
    echo.route("GET", "/", [answerDelay](const TestRequest &) {
        TestReply reply = TestReply::text("10.0.0.1\n");
        reply.delay = answerDelay;
        return reply;
    });
    AppConfig config = qrion::testing::ScopedAppConfig::closedServices();
    config.ipEchoUrls = {echo.url("/"), echo.url("/")};
    ControllerHarness h(qrion::testing::shortTimings(), config);
    h.seed({{"account_token", "tok"}, {"cached_links", nodeA + "\n" + nodeB}});
    h.start();
    ConnectionSession &c = *h.controller->session();
    runTask(c.connect());
    QTRY_VERIFY_WITH_TIMEOUT(c.exitNode().has_value(), 5000);
    EXPECT_EQ(c.exitNode()->uri(), nodeA);
    // Returns once a new request has reached the server. Its answer is held back for 300 ms, so a
    // look is still open when the caller goes on.
    const auto lookInFlight = [&] {
        const qsizetype seen = echo.requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(echo.requests().size() > seen, 5000);
    };

    // A new connection starts with no exit shown, and the look the old one
    // started does not count for it.
    lookInFlight();
    const qsizetype before = echo.requests().size();
    // A second connected report stands for a new connection, though the session never saw the old
    // one end.
    h.tunnel->report(VpnStatus::connected);
    QCoreApplication::processEvents(); // statuses arrive queued
    EXPECT_FALSE(c.exitNode().has_value());
    // Looks do not overlap, so a further request means that the old look is over. Had its answer
    // counted, an exit would be shown by now.
    QTRY_VERIFY_WITH_TIMEOUT(echo.requests().size() > before, 5000);
    EXPECT_FALSE(c.exitNode().has_value()) << "the old connection's answer was shown";

    // Nor does a look that was running when the user chose a node.
    lookInFlight();
    c.select(NodeLink::parse(nodeB));
    // 500 ms in all, so the open look has been answered and its result would have had time to
    // show.
    QTest::qWait(int(answerDelay.count()) + 200);
    EXPECT_FALSE(c.exitNode().has_value());

    const QList<TestRequest> looks = echo.requests();
    // Each request must come at least one answer time after the one before. The 20 ms of slack,
    // which makes the limit 280 ms, allows for inexact timers.
    for (qsizetype i = 1; i < looks.size(); ++i)
        EXPECT_GE(looks[i].receivedAtMs - looks[i - 1].receivedAtMs, answerDelay.count() - 20) << "looks overlapped";
}

// The exit shown belongs to the connection it was seen on: once that
// connection fails or gives way to a new start, none is shown until the new
// connection's own look finds it.
TEST_F(ControllerFailover, TheExitIsNeverShownPastItsConnection)
{
    // The server gives the same answer each time, so a leftover exit would look just like a new
    // one. The test therefore checks for an empty exit at each step and not for a particular node.
    TestHttpServer echo(TestHttpServer::Scheme::http);
    echo.route("GET", "/", [](const TestRequest &) { return TestReply::text("10.0.0.1\n"); });
    AppConfig config = qrion::testing::ScopedAppConfig::closedServices();
    config.ipEchoUrls = {echo.url("/"), echo.url("/")};
    struct Case {
        const char *name;
        // Ends the connection in the row's own way; afterwards the session must no longer be
        // connected.
        std::function<void(ControllerHarness &)> leave;
    };
    const std::vector<Case> cases = {
        {"the engine reports a failure", [](ControllerHarness &h) { h.tunnel->report(VpnStatus::error); }},
        {"the engine starts anew", [](ControllerHarness &h) { h.tunnel->report(VpnStatus::connecting); }},
        {"a restart that is not confirmed",
         [](ControllerHarness &h) {
             h.tunnel->onStart = [](FakeTunnel &t, const QStringList &) { t.report(VpnStatus::connecting); };
             runTask(h.controller->session()->reapplyLiveTunnel());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h(qrion::testing::shortTimings(), config);
        h.seed({{"account_token", "tok"}, {"cached_links", nodeA + "\n" + nodeB}});
        h.start();
        runTask(h.controller->session()->connect());
        QTRY_VERIFY_WITH_TIMEOUT(h.controller->session()->exitNode().has_value(), 5000);

        c.leave(h);
        QCoreApplication::processEvents(); // statuses arrive queued
        EXPECT_NE(h.controller->session()->status(), VpnStatus::connected);
        EXPECT_FALSE(h.controller->session()->exitNode().has_value());
        const qsizetype looks = echo.requests().size();
        // Covers the delay before a first look and one full period, so a look timer left running
        // would have fired in that time.
        QTest::qWait(int((h.controller->timings().exitFirstCheck + h.controller->timings().exitCheckPeriod).count()));
        // One look may have been on its way already; none follows.
        EXPECT_LE(echo.requests().size(), looks + 1) << "looked without a connection";
        EXPECT_FALSE(h.controller->session()->exitNode().has_value());

        // Makes starts confirm again, since the unconfirmed restart row has replaced the hook with
        // a silent one.
        h.tunnel->onStart = [](FakeTunnel &t, const QStringList &) {
            t.report(VpnStatus::connecting);
            t.report(VpnStatus::connected);
        };
        // After the engine's own new start the session is still connecting, so a connected report
        // completes it. The other rows have ended in a state from which the user connects anew.
        if (h.controller->session()->status() == VpnStatus::connecting)
            h.tunnel->report(VpnStatus::connected);
        else
            runTask(h.controller->session()->connect());
        QCoreApplication::processEvents();
        ASSERT_EQ(h.controller->session()->status(), VpnStatus::connected);
        // Has to be checked before the event loop runs for long, as the new connection's first
        // look will soon fill the exit in.
        EXPECT_FALSE(h.controller->session()->exitNode().has_value()) << "shown before the new connection's look";
        QTRY_VERIFY_WITH_TIMEOUT(h.controller->session()->exitNode().has_value(), 5000);
    }
}

TEST_F(ControllerFailover, NoExitTrackingForASingleNode)
{
    start(true, {nodeA});
    // Twice the first delay plus a period, so a look would have been due more than once if a
    // single node were tracked.
    QTest::qWait(int(controller.timings().exitFirstCheck.count() + controller.timings().exitCheckPeriod.count()) * 2);
    EXPECT_FALSE(controller.session()->exitNode().has_value());
}

// Follows one session through the modes: choosing B turns automatic choice off, turning it on
// again drops B and balances over both, and turning it off once more leaves the balanced
// connection as it is.
TEST_F(ControllerFailover, NodeChoiceAndAutomaticMode)
{
    // Choosing while disconnected only records.
    harness.seed({{"account_token", "tok"}, {"cached_links", nodeA + "\n" + nodeB}});
    harness.start();
    // Records the node and switches automatic choice off in one step, and saves both. Nothing is
    // started, as there is no connection to move.
    runTask(controller.session()->selectLocation(NodeLink::parse(nodeB)));
    EXPECT_FALSE(controller.session()->autoFailover());
    EXPECT_EQ(harness.storage->values.value("selected_uri"), nodeB);
    EXPECT_EQ(harness.storage->values.value("auto_failover"), "0");
    EXPECT_EQ(starts(*tunnel), 0);

    // Automatic choice while connected to one node reconnects balanced.
    runTask(controller.session()->connect());
    // Makes sure the single connection goes to the chosen B, not to the first link, before the
    // mode is changed.
    ASSERT_EQ(tunnel->calls.last(), "connect " + nodeB);
    runTask(controller.session()->setAutoFailover(true));
    EXPECT_EQ(tunnel->calls.last(), "connectBalanced " + nodeA + " " + nodeB);
    EXPECT_EQ(controller.session()->status(), VpnStatus::connected);
    EXPECT_FALSE(controller.session()->selected());

    // Leaving automatic mode with no node chosen re-applies nothing.
    tunnel->calls.clear();
    runTask(controller.session()->setAutoFailover(false));
    // The connection goes on although the mode has changed: without a chosen node there is nothing
    // to restart it with.
    EXPECT_EQ(starts(*tunnel), 0);
    EXPECT_EQ(controller.session()->status(), VpnStatus::connected);

    // A probe while one runs does nothing.
    auto first = controller.probeNodes();
    // Ends while the first probe is still open. The two results below are one for each node, with
    // none added by this second call.
    runTask(controller.probeNodes());
    runTask(std::move(first));
    EXPECT_EQ(controller.probeResults().size(), 2);
}
