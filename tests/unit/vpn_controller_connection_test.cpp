/*
 * Drives a controller's session through connecting, stopping and failing against a fake tunnel,
 * then checks the calls the tunnel recorded, the status, the error text and the saved values. A
 * scenario that connects seeds the stored settings first, starts the harness next, and then runs
 * session tasks to their end with runTask. The fake's onStart hook decides which statuses a start
 * reports, so a test can confirm a start, fail it or leave it silent. Statuses and stats arrive
 * queued, which is why tests process events before they read what the session made of a report.
 * Table tests build a fresh harness for each row, so no recorded call or node choice carries over.
 */
#include "controller_harness.h"
#include "config/app_config.h"
#include "run_task.h"
#include "platform/platform_error.h"
#include "tunnel/tunnel_failure.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace qrion;
using namespace std::chrono_literals;
using qrion::testing::ControllerHarness;
using qrion::testing::FakeTunnel;
using qrion::testing::runTask;

namespace {

// The links differ in id, host and name, so the text of a recorded call tells which node was
// started.
const QString nodeA = "vless://11111111-1111-1111-1111-111111111111@127.0.0.1:9?security=none#A";
const QString nodeB = "vless://22222222-2222-2222-2222-222222222222@127.0.0.2:9?security=none#B";
const QString nodeC = "vless://33333333-3333-3333-3333-333333333333@127.0.0.3:9?security=none#C";
// Counts as a second node beside a VLESS link, but does not allow a connection on its own.
const QString ssLine = "ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.9:9#S";

// A start that the engine answers with `answer` for these links.
void answerWith(FakeTunnel &tunnel, std::function<std::optional<VpnStatus>(const QStringList &)> answer)
{
    // The hook keeps its own copy of `answer`, since it runs long after this function has
    // returned.
    tunnel.onStart = [answer](FakeTunnel &t, const QStringList &links) {
        t.report(VpnStatus::connecting);
        // An empty answer reports nothing more: the start stays at connecting and the session has
        // to give up by itself.
        if (const auto status = answer(links))
            t.report(*status);
    };
}

// Gives each test one harness that is built but not started. Tests that need other settings, or a
// fresh controller per row, make their own harness and leave this one idle.
class ControllerConnection : public ::testing::Test {
protected:
    // Stores the settings before start(), so the session finds them when it begins. Links go in as
    // one value with a line for each, and flags as "1" or "0".
    void startWith(const QStringList &cached, bool autoFailover = true)
    {
        harness.seed({{"account_token", "tok"},
                      {"onboarding_seen", "1"},
                      {"auto_failover", autoFailover ? "1" : "0"},
                      {"cached_links", cached.join('\n')}});
        harness.start();
    }

    // Picks the starts out of the record by prefix: "connect" matches both the single and the
    // balanced call, but not "requestPermission", "disconnect" or "stopKeepingKillSwitch".
    QStringList startCalls() const
    {
        QStringList out;
        for (const QString &call : tunnel->calls) {
            if (call.startsWith("connect"))
                out << call;
        }
        return out;
    }

    // Has to stay the first member: the pointer and the reference below are initialised from it,
    // and members are initialised in the order they are declared.
    ControllerHarness harness;
    FakeTunnel *tunnel = harness.tunnel;
    VpnController &controller = *harness.controller;
};

} // namespace

// Balancing needs automatic choice and at least two links, of which one may be Shadowsocks. With
// automatic choice off and no node chosen, the first cached link is started alone.
TEST_F(ControllerConnection, SingleOrBalancedByNodeCount)
{
    struct Case {
        const char *name;
        QStringList cached;
        bool autoFailover;
        // The whole recorded text, with the links in cached order and a space between them, so a
        // changed order fails too.
        QString expectedCall;
    };
    const std::vector<Case> cases = {
        {"one VLESS link alone", {nodeA}, true, "connect " + nodeA},
        {"one VLESS and one Shadowsocks", {nodeA, ssLine}, true, "connectBalanced " + nodeA + " " + ssLine},
        {"two VLESS links", {nodeA, nodeB}, true, "connectBalanced " + nodeA + " " + nodeB},
        {"automatic choice off", {nodeA, nodeB}, false, "connect " + nodeA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.seed({{"account_token", "tok"},
                {"auto_failover", c.autoFailover ? "1" : "0"},
                {"cached_links", c.cached.join('\n')}});
        h.start();
        runTask(h.controller->session()->connect());
        // Stops the test here if the record is too short, because the next lines index into it.
        ASSERT_GE(h.tunnel->calls.size(), 2);
        // Permission comes before the start. Asking later would let a start run that the user may
        // still refuse.
        EXPECT_EQ(h.tunnel->calls[0], "requestPermission");
        EXPECT_EQ(h.tunnel->calls[1], c.expectedCall);
        EXPECT_EQ(h.controller->session()->status(), VpnStatus::connected);
        EXPECT_FALSE(h.controller->session()->busy());
    }
}

TEST_F(ControllerConnection, NothingToConnectOrAlreadyBusy)
{
    // The only cached line is a Shadowsocks one, so the session reports a missing subscription
    // without even asking for permission.
    startWith({ssLine});
    runTask(controller.session()->connect());
    EXPECT_EQ(controller.error(), QString("Нет активной подписки — оформи доступ."));
    EXPECT_TRUE(tunnel->calls.isEmpty()) << "Shadowsocks lines alone do not allow a connection";

    ControllerHarness h;
    h.seed({{"account_token", "tok"}, {"cached_links", nodeA}});
    h.start();
    // Keeps the first start running long enough for a second connect to meet a busy session.
    h.tunnel->startDuration = 50ms;
    auto first = h.controller->session()->connect();
    ASSERT_TRUE(h.controller->session()->busy());
    // Made only after the first connect has set the session busy, so that change is not counted.
    QSignalSpy changed(h.controller.get(), &VpnController::changed);
    runTask(h.controller->session()->connect());
    EXPECT_EQ(changed.count(), 0) << "a connect while busy does nothing and shows nothing";
    // Lets the first connect finish before the count, which then shows one start for two connect
    // calls.
    runTask(std::move(first));
    EXPECT_EQ(h.tunnel->calls.count("connect " + nodeA), 1);
}

// An unconfirmed start is repeated once, then told by how the client
// connects. Without free local ports no node can start: that failure is told
// at once as it is, and no other node or repeat is tried.
TEST_F(ControllerConnection, FailureTexts)
{
    enum class Failure {
        unconfirmed,
        noFreeLocalPorts
    };
    struct Case {
        const char *name;
        QStringList cached;
        bool autoFailover;
        Failure failure;
        // Two for an unconfirmed start, the first try and its one repeat; one where a repeat could
        // not help.
        int expectedStarts;
        QString text;
    };
    // Differs from the English message thrown below: the user must be shown this text, not the
    // exception's own.
    const QString noPorts = "Ошибка подключения: Не удалось найти свободные локальные порты для подключения.";
    const std::vector<Case> cases = {
        {"balanced",
         {nodeA, nodeB},
         true,
         Failure::unconfirmed,
         2,
         "Не удалось подключиться ни к одному серверу. Проверь интернет."},
        {"single node",
         {nodeA},
         true,
         Failure::unconfirmed,
         2,
         "Не удалось подключиться. Проверь интернет и попробуй ещё раз."},
        {"chosen node",
         {nodeA, nodeB},
         false,
         Failure::unconfirmed,
         2,
         "Не удалось подключиться. Проверь интернет и попробуй ещё раз."},
        {"balanced, no free ports", {nodeA, nodeB}, true, Failure::noFreeLocalPorts, 1, noPorts},
        {"single node, no free ports", {nodeA}, true, Failure::noFreeLocalPorts, 1, noPorts},
        {"chosen node, no free ports", {nodeA, nodeB}, false, Failure::noFreeLocalPorts, 1, noPorts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.seed({{"account_token", "tok"},
                {"auto_failover", c.autoFailover ? "1" : "0"},
                {"cached_links", c.cached.join('\n')}});
        h.start();
        if (c.failure == Failure::unconfirmed) {
            answerWith(*h.tunnel, [](const QStringList &) { return VpnStatus::error; });
        } else {
            // The failure comes twice, as an error status and as an exception. The exception names
            // the cause, and the session must prefer its text to the general one for an
            // unconfirmed start.
            h.tunnel->onStart = [](FakeTunnel &t, const QStringList &) {
                t.report(VpnStatus::connecting);
                t.report(VpnStatus::error);
                throw TunnelFailure(TunnelFailure::Kind::noFreeLocalPorts, "no free local ports for the core");
            };
        }
        h.tunnel->startDuration = 5ms;
        runTask(h.controller->session()->connect());
        // Counts single and balanced starts alike, as the rows use both.
        int starts = 0;
        for (const QString &call : h.tunnel->calls)
            starts += call.startsWith("connect") ? 1 : 0;
        EXPECT_EQ(starts, c.expectedStarts);
        EXPECT_EQ(h.controller->session()->status(), VpnStatus::error);
        EXPECT_EQ(h.controller->error(), c.text);
        EXPECT_FALSE(h.controller->session()->busy());
    }
}

// A start the controller gave up on must not run on in the engine: a retry
// would then take that run, with its connected time and its exit, for a new
// connection.
TEST_F(ControllerConnection, AStartGivenUpLeavesNothingRunning)
{
    struct Case {
        const char *name;
        QStringList cached;
        // Connected first, then the tunnel is started anew (new settings).
        bool reapplied;
    };
    const std::vector<Case> cases = {
        {"balanced start", {nodeA, nodeB}, false},
        {"balanced restart", {nodeA, nodeB}, true},
        {"single node restart", {nodeA}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.seed({{"account_token", "tok"}, {"cached_links", c.cached.join('\n')}});
        h.start();
        // Connects while the fake still confirms its starts. The silent answer is installed only
        // afterwards, so it hits the restart and not this first connection.
        if (c.reapplied) {
            runTask(h.controller->session()->connect());
            ASSERT_EQ(h.controller->session()->status(), VpnStatus::connected);
        }
        // The engine starts but never confirms.
        answerWith(*h.tunnel, [](const QStringList &) { return std::nullopt; });
        // Both ways wait for a confirmation that never comes, so each must end by giving up and
        // stopping the engine.
        runTask(c.reapplied ? h.controller->session()->reapplyLiveTunnel() : h.controller->session()->connect());
        QCoreApplication::processEvents(); // statuses arrive queued
        EXPECT_EQ(h.controller->session()->status(), VpnStatus::error);
        // Asks the engine itself, not the session: the session shows error while the engine must
        // really have stopped. The recorded calls are printed on failure to show which stop was
        // made.
        EXPECT_EQ(h.tunnel->currentStatus(), VpnStatus::disconnected) << h.tunnel->calls.join(", ").toStdString();
        EXPECT_EQ(h.tunnel->calls.count("disconnect"), 0) << "an engaged kill switch stays";

        // The silent answer is still installed, so nothing can confirm this retry. A connected
        // status, or stats other than zero, could only come from the run that was given up.
        runTask(h.controller->retry());
        EXPECT_NE(h.controller->session()->status(), VpnStatus::connected);
        EXPECT_NE(h.controller->session()->status(), VpnStatus::connecting);
        EXPECT_EQ(h.controller->session()->stats(), VpnStats::zero());
    }
}

// Traces three candidates: A stays silent and is stopped, B is confirmed, and C, which would
// answer with an error, is never reached. B then becomes the chosen node, both in the session and
// in storage.
TEST_F(ControllerConnection, CandidatesInOrderFirstConfirmedStaysChosen)
{
    // A balanced connection clears the choice; turning automatic choice off
    // afterwards leaves no node chosen, so every node becomes a candidate.
    startWith({nodeA, nodeB, nodeC});
    runTask(controller.session()->connect());
    runTask(controller.session()->disconnect());
    runTask(controller.session()->setAutoFailover(false));
    ASSERT_FALSE(controller.session()->selected());
    // Drops the calls of the preparation above, so the counts below cover the one connect under
    // test.
    tunnel->calls.clear();
    // The return type is spelled out because the branches return nullopt and a VpnStatus, from
    // which a lambda cannot deduce one type.
    answerWith(*tunnel, [](const QStringList &links) -> std::optional<VpnStatus> {
        if (links.first() == nodeA)
            return std::nullopt; // silent until the confirmation gives up
        return links.first() == nodeB ? VpnStatus::connected : VpnStatus::error;
    });
    runTask(controller.session()->connect());
    EXPECT_EQ(startCalls(), QStringList({"connect " + nodeA, "connect " + nodeB}));
    // A silent node costs one engine stop, the client's, which leaves an
    // engaged kill switch in place.
    EXPECT_EQ(tunnel->calls.count("stopKeepingKillSwitch"), 1);
    EXPECT_EQ(tunnel->calls.count("disconnect"), 0);
    ASSERT_TRUE(controller.session()->selected());
    EXPECT_EQ(controller.session()->selected()->uri(), nodeB);
    EXPECT_EQ(harness.storage->values.value("selected_uri"), nodeB);
    EXPECT_EQ(controller.session()->status(), VpnStatus::connected);
}

// Two sides of one rule: while the start call runs, a disconnected status is ignored as belonging
// to the previous core, but a connected one is kept.
TEST_F(ControllerConnection, ConfirmationCountsEarlyConnectedButNotEarlyDisconnected)
{
    startWith({nodeA});
    // The previous core's stop arrives while the start call still runs.
    tunnel->onStart = [](FakeTunnel &t, const QStringList &) {
        t.report(VpnStatus::disconnected);
        t.report(VpnStatus::connecting);
    };
    tunnel->startDuration = 20ms;
    auto connecting = controller.session()->connect();
    // Longer than the 20 ms start, so the call has returned and only the confirmation is still
    // awaited. The wait must also stay shorter than the time the confirmation allows.
    QTest::qWait(60);
    EXPECT_TRUE(controller.session()->busy()) << "an early disconnected status does not end the wait";
    tunnel->report(VpnStatus::connected);
    runTask(std::move(connecting));
    EXPECT_EQ(controller.session()->status(), VpnStatus::connected);

    ControllerHarness h;
    h.seed({{"account_token", "tok"}, {"cached_links", nodeA}});
    h.start();
    // Connected is reported once, during the call, and never again. A session that began to listen
    // only after the call returned would miss it and give up.
    h.tunnel->onStart = [](FakeTunnel &t, const QStringList &) { t.report(VpnStatus::connected); };
    h.tunnel->startDuration = 20ms;
    runTask(h.controller->session()->connect());
    EXPECT_EQ(h.controller->session()->status(), VpnStatus::connected) << "connected before the call returned counts";
}

TEST_F(ControllerConnection, PermissionAnswers)
{
    struct Case {
        const char *name;
        bool permission;
        // Null means the permission request does not throw. In the row that sets it, permission is
        // true, so the exception alone has to cause the error.
        std::exception_ptr failure;
        QString text;
    };
    const std::vector<Case> cases = {
        {"refused", false, nullptr, "Нужно разрешение на VPN. Нажми «Повторить» и подтверди запрос."},
        {"no administrator rights", true,
         std::make_exception_ptr(PlatformError(notElevatedCode, "the process runs without administrator rights")),
         "Нет прав администратора: закрой Quellarion и запусти его от имени администратора."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.seed({{"account_token", "tok"}, {"cached_links", nodeA}});
        h.start();
        h.tunnel->permission = c.permission;
        h.tunnel->permissionFailure = c.failure;
        runTask(h.controller->session()->connect());
        EXPECT_EQ(h.controller->session()->status(), VpnStatus::error);
        EXPECT_EQ(h.controller->error(), c.text);
        // Compares the whole record, so a start, a stop or a second request would each fail the
        // test.
        EXPECT_EQ(h.tunnel->calls, QStringList{"requestPermission"}) << "no start is tried";
        EXPECT_FALSE(h.controller->session()->busy());
    }
}

TEST_F(ControllerConnection, DisconnectLeavesStatusToTheEngine)
{
    startWith({nodeA, nodeB});
    runTask(controller.session()->connect());
    ASSERT_EQ(controller.session()->status(), VpnStatus::connected);
    // Collects the status at each notification, because disconnecting is a passing state that is
    // already over once the task has ended.
    std::vector<VpnStatus> seen;
    // Declared after what it fills: gone first, so later notifications reach nothing.
    QObject watching;
    QObject::connect(&controller, &VpnController::changed, &watching,
                     [&] { seen.push_back(controller.session()->status()); });
    runTask(controller.session()->disconnect());
    // The final disconnected status comes from the engine and is queued, so it has to be delivered
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.session()->status(), VpnStatus::disconnected);
    EXPECT_NE(std::find(seen.begin(), seen.end(), VpnStatus::disconnecting), seen.end());
    EXPECT_FALSE(controller.error().has_value());
    EXPECT_EQ(controller.session()->stats(), VpnStats::zero());
}

// The same call connects from a disconnected state and stops from a connected one. The single
// "disconnect" shows that the second toggle made no further start.
TEST_F(ControllerConnection, ToggleActsOnTheCurrentStatus)
{
    startWith({nodeA});
    runTask(controller.toggleConnection());
    EXPECT_EQ(controller.session()->status(), VpnStatus::connected);
    runTask(controller.toggleConnection());
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.session()->status(), VpnStatus::disconnected);
    EXPECT_EQ(tunnel->calls.count("disconnect"), 1);
}

TEST_F(ControllerConnection, SpeedsStandStillWhileNoWindowShowsThem)
{
    startWith({nodeA});
    ConnectionSession &session = *controller.session();
    runTask(session.connect());
    ASSERT_EQ(session.status(), VpnStatus::connected);
    // The last values seen before the speeds are switched off; they must stay on show unchanged
    // through the next report.
    const VpnStats shown{1000, 2000, QStringLiteral("00:00:05")};
    tunnel->report(shown);
    QCoreApplication::processEvents();
    ASSERT_EQ(session.stats(), shown);

    QSignalSpy statsChanges(&session, &ConnectionSession::statsChanged);
    QSignalSpy anyChanges(&controller, &VpnController::changed);
    session.setSpeedsWanted(false);
    // Switching the speeds off may itself notify, so the spy is emptied and counts only what the
    // hidden report causes.
    anyChanges.clear();
    tunnel->report(VpnStats{5000, 6000, QStringLiteral("00:00:10")});
    QCoreApplication::processEvents();
    EXPECT_EQ(session.stats(), shown);
    EXPECT_EQ(statsChanges.size(), 0);
    EXPECT_EQ(anyChanges.size(), 0);

    // The report made in between is not shown late: the stats go from `shown` straight to `later`,
    // with one change signalled for both steps together.
    session.setSpeedsWanted(true);
    const VpnStats later{7000, 8000, QStringLiteral("00:00:15")};
    tunnel->report(later);
    QCoreApplication::processEvents();
    EXPECT_EQ(session.stats(), later);
    EXPECT_EQ(statsChanges.size(), 1);
}

// Speeds are wanted from the start, so of false, false, true, true, false the first, third and
// fifth are changes, which makes three signals. The tunnel's own flag is compared after every
// call, also after those that change nothing. The harness is never started, so the setting has to
// work without a connection.
TEST(ControllerSpeeds, WantedSpeedsReachTheTunnelAndNotifyOnlyOnChange)
{
    ControllerHarness harness;
    VpnController &controller = *harness.controller;
    QSignalSpy changes(controller.session(), &ConnectionSession::speedsWantedChanged);
    EXPECT_TRUE(controller.session()->speedsWanted());
    for (const bool wanted : {false, false, true, true, false}) {
        controller.session()->setSpeedsWanted(wanted);
        EXPECT_EQ(harness.tunnel->statsWanted(VpnTunnel::StatsConsumer::speeds), wanted);
    }
    EXPECT_EQ(changes.size(), 3);
}
