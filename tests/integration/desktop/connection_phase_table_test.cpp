#include "controller_harness.h"
#include "desktop_shell.h"
#include "recording_notifier.h"
#include "run_task.h"
#include "state/notice_dispatcher.h"
#include "tray_icon.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace qrion;
using namespace std::chrono_literals;
using qrion::testing::ControllerHarness;
using qrion::testing::FakeTunnel;
using qrion::testing::RecordingNotifier;
using qrion::testing::runTask;
using Phase = SessionPhase::Phase;
using Kind = Problem::Kind;

// The connection's phase table (docs/connection-phases.md), row by row:
// the real session behind the real tray icon and shell, over a scripted
// tunnel whose kill-switch block behaves as the engine's.
namespace {

const QString nodeA = "vless://11111111-1111-1111-1111-111111111111@127.0.0.1:9?security=none#A";
const QString nodeB = "vless://22222222-2222-2222-2222-222222222222@127.0.0.2:9?security=none#B";

// Where a row starts.
enum class From {
    idle,
    // The user's start runs; the node has not answered yet.
    starting,
    connected,
    // The pause before a failover attempt.
    switching,
    // Every node failed: the client keeps trying, pausing between rounds.
    retrying,
    // The running tunnel restarts with changed settings; not confirmed yet.
    reapplying,
    // The user's start failed on every node.
    failed,
};

enum class Event {
    // The power button (what the home screen calls).
    press,
    // The tray menu's connect/disconnect item.
    trayItem,
    // A connect asked for directly (a toggle link, connect at launch).
    connect,
    // "Выход", a log-off or shut-down, SIGTERM: all take the shell's quit.
    quit,
    // The core dies on its own.
    drop,
    // The health check finds the tunnel carries nothing and no node answers.
    healthVerdict,
    // A drop after the failover attempts are used up.
    giveUp,
    networkChange,
    wake,
    // The subscription's end passes while the client retries.
    expiry,
    deleteSubscription,
    resetAccount,
    // The error block's "Повторить".
    retryButton,
    killSwitchOff,
    killSwitchOn,
};

struct Row {
    const char *name;
    From from;
    bool killSwitch;
    Event event;
    Phase phase;
    // Whether the engine holds the kill switch's block afterwards.
    bool blockHeld;
    // The text shown, as its kind, and whether it carries the block's sentence.
    std::optional<Kind> text;
    bool blockSentence = false;
    bool autoChoice = true;
};

const char *nameOf(Phase phase)
{
    return QMetaEnum::fromType<Phase>().valueToKey(int(phase));
}

// The core exits at once on every node.
void nodesFail(FakeTunnel &tunnel)
{
    tunnel.onStart = [](FakeTunnel &t, const QStringList &) {
        t.report(VpnStatus::connecting);
        t.report(VpnStatus::error);
    };
}

// The start runs but never gets confirmed.
void nodesSilent(FakeTunnel &tunnel)
{
    tunnel.onStart = [](FakeTunnel &t, const QStringList &) { t.report(VpnStatus::connecting); };
}

class PhaseTableRow {
public:
    explicit PhaseTableRow(const Row &row) : harness(timingsFor(row)), m_row(row)
    {
        QHash<QString, QString> seed = {{"account_token", "tok"},
                                        {"auto_failover", row.autoChoice ? "1" : "0"},
                                        {"kill_switch", row.killSwitch ? "1" : "0"},
                                        {"cached_links", nodeA + "\n" + nodeB},
                                        // A refresh fails and keeps the cached nodes.
                                        {"sub_url", "https://127.0.0.1:1/sub/tok"}};
        if (row.event == Event::expiry)
            seed.insert("cached_expiry",
                        QString::number(QDateTime::currentDateTime().addMSecs(1500).toMSecsSinceEpoch()));
        harness.seed(seed);
        harness.start();
        window.show();
    }

    void reach()
    {
        ConnectionSession &session = *controller.session();
        switch (m_row.from) {
        case From::idle:
            break;
        case From::starting:
            nodesSilent(tunnel);
            controller.launch(session.connect());
            ASSERT_TRUE(QTest::qWaitFor([&] { return tunnel.currentStatus() == VpnStatus::connecting; }, 5000));
            break;
        case From::connected:
            runTask(session.connect());
            break;
        case From::switching:
            runTask(session.connect());
            tunnel.report(VpnStatus::disconnected);
            ASSERT_TRUE(QTest::qWaitFor([&] { return session.phase() == Phase::switching; }, 5000));
            break;
        case From::retrying:
            runTask(session.connect());
            nodesFail(tunnel);
            tunnel.report(VpnStatus::disconnected);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const std::optional<Problem> &shown = controller.problem();
                    return shown && (shown->kind() == Kind::retrying || shown->kind() == Kind::retryingBlocked);
                },
                5000));
            break;
        case From::reapplying:
            runTask(session.connect());
            nodesSilent(tunnel);
            controller.launch(session.reapplyLiveTunnel());
            ASSERT_TRUE(QTest::qWaitFor([&] { return session.phase() == Phase::reapplying; }, 5000));
            break;
        case From::failed:
            nodesFail(tunnel);
            runTask(session.connect());
            break;
        }
        ASSERT_EQ(nameOf(session.phase()), std::string(nameOf(phaseOf(m_row.from))));
    }

    void apply()
    {
        ConnectionSession &session = *controller.session();
        switch (m_row.event) {
        case Event::press:
            controller.launch(session.press());
            break;
        case Event::trayItem:
            ASSERT_TRUE(tray.powerAction().isEnabled());
            tray.powerAction().trigger();
            break;
        case Event::connect:
            controller.launch(session.connect());
            break;
        case Event::quit:
            shell.quit();
            ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 5000));
            break;
        case Event::drop:
        case Event::giveUp:
            tunnel.report(VpnStatus::disconnected);
            break;
        case Event::healthVerdict:
            tunnel.healthy = false;
            Q_EMIT session.health().failing();
            break;
        case Event::networkChange:
            Q_EMIT session.networkWatcher().changed();
            break;
        case Event::wake:
            Q_EMIT session.resumeWatcher().resumed();
            break;
        case Event::expiry:
            // The end passes on its own.
            break;
        case Event::deleteSubscription:
            controller.launch(controller.deleteSubscription());
            break;
        case Event::resetAccount:
            controller.launch(controller.resetAccount());
            break;
        case Event::retryButton:
            controller.launch(controller.retry());
            break;
        case Event::killSwitchOff:
        case Event::killSwitchOn:
            controller.launch(session.setKillSwitch(m_row.event == Event::killSwitchOn));
            break;
        }
    }

    // What the row expects, as one line for the failure message.
    std::string expected() const { return describe(m_row.phase, m_row.blockHeld, m_row.text, m_row.blockSentence); }
    std::string seen() const
    {
        const std::optional<Problem> &problem = controller.problem();
        return describe(controller.session()->phase(), tunnel.holdsBlock(),
                        problem ? std::optional(problem->kind()) : std::nullopt, problem && problem->trafficBlocked());
    }

    void finish()
    {
        // Whatever still runs (a retry loop) ends before the controller goes.
        runTask(controller.session()->stopTunnel());
    }

    ControllerHarness harness;
    VpnController &controller = *harness.controller;
    FakeTunnel &tunnel = *harness.tunnel;
    QWindow window;
    RecordingNotifier notifier;
    NoticeDispatcher notices{controller, notifier, [this] { return window.isVisible() && window.isActive(); }};
    DesktopShell shell{controller, window, notices, [] { return true; }, 3s};
    TrayIcon tray{controller};
    QSignalSpy finished{&shell, &DesktopShell::finished};

private:
    static Timings timingsFor(const Row &row)
    {
        Timings t = qrion::testing::shortTimings();
        // Stages a row starts from last until its event ends them.
        t.confirmation = 10s;
        t.failoverPause = row.from == From::switching ? 10s : 30ms;
        t.retryPauseFirst = row.event == Event::expiry ? 50ms : 10s;
        t.retryPauseMax = t.retryPauseFirst;
        if (row.event == Event::giveUp)
            t.failoverAttempts = 0;
        return t;
    }

    static Phase phaseOf(From from)
    {
        switch (from) {
        case From::idle:
            return Phase::idle;
        case From::starting:
            return Phase::starting;
        case From::connected:
            return Phase::connected;
        case From::switching:
        case From::retrying:
            return Phase::switching;
        case From::reapplying:
            return Phase::reapplying;
        case From::failed:
            break;
        }
        return Phase::failed;
    }

    static std::string describe(Phase phase, bool blockHeld, std::optional<Kind> text, bool blockSentence)
    {
        std::string line = std::string(nameOf(phase)) + (blockHeld ? ", block held" : ", no block") + ", text: ";
        line += text ? QMetaEnum::fromType<Kind>().valueToKey(int(*text)) : "none";
        return line + (blockSentence ? " + block sentence" : "");
    }

    Row m_row;
};

constexpr bool ks = true;
constexpr bool noKs = false;

// clang-format off
const std::vector<Row> rows = {
    // Connecting, and the user's stop from every phase that is not idle.
    {"idle: a press connects", From::idle, ks, Event::press, Phase::connected, true, std::nullopt},
    {"idle: a quit stops nothing", From::idle, ks, Event::quit, Phase::idle, false, std::nullopt},
    {"idle: switching the kill switch on engages nothing", From::idle, noKs, Event::killSwitchOn, Phase::idle, false, std::nullopt},
    {"starting: a press stops the start", From::starting, ks, Event::press, Phase::idle, false, std::nullopt},
    {"starting: the tray item stops the start", From::starting, ks, Event::trayItem, Phase::idle, false, std::nullopt},
    {"starting: a quit stops the start", From::starting, ks, Event::quit, Phase::idle, false, std::nullopt},
    {"starting: a delete ends it without a failure", From::starting, ks, Event::deleteSubscription, Phase::idle, false, std::nullopt},
    {"starting: the kill switch off lifts the block", From::starting, ks, Event::killSwitchOff, Phase::starting, false, std::nullopt},
    {"connected: a press stops", From::connected, ks, Event::press, Phase::idle, false, std::nullopt},
    {"connected: the tray item stops", From::connected, ks, Event::trayItem, Phase::idle, false, std::nullopt},
    {"connected: a quit stops", From::connected, ks, Event::quit, Phase::idle, false, std::nullopt},
    {"connected: a drop fails over", From::connected, ks, Event::drop, Phase::connected, true, std::nullopt},
    {"connected: a drop without automatic choice keeps the block", From::connected, ks, Event::drop, Phase::failed, true, Kind::connectionDropped, true, false},
    {"connected: a drop without automatic choice or kill switch", From::connected, noKs, Event::drop, Phase::idle, false, std::nullopt, false, false},
    {"connected: a drop past the attempts keeps the block", From::connected, ks, Event::giveUp, Phase::failed, true, Kind::connectionLost, true},
    {"connected: a health verdict with every node dead retries", From::connected, ks, Event::healthVerdict, Phase::switching, true, Kind::retryingBlocked},
    {"connected: a health verdict on a chosen node stops it", From::connected, ks, Event::healthVerdict, Phase::failed, true, Kind::nodeStoppedAnswering, true, false},
    {"connected: a network change keeps it", From::connected, ks, Event::networkChange, Phase::connected, true, std::nullopt},
    {"connected: a wake keeps it", From::connected, ks, Event::wake, Phase::connected, true, std::nullopt},
    {"connected: a delete stops it", From::connected, ks, Event::deleteSubscription, Phase::idle, false, std::nullopt},
    {"connected: the kill switch off lifts the block", From::connected, ks, Event::killSwitchOff, Phase::connected, false, std::nullopt},
    {"connected: the kill switch on engages it", From::connected, noKs, Event::killSwitchOn, Phase::connected, true, std::nullopt},
    {"switching: a press ends the pause", From::switching, ks, Event::press, Phase::idle, false, std::nullopt},
    {"switching: a quit ends the pause", From::switching, ks, Event::quit, Phase::idle, false, std::nullopt},
    {"switching: a delete ends it", From::switching, ks, Event::deleteSubscription, Phase::idle, false, std::nullopt},
    // The retries: every way out is the user's, or the account's.
    {"retrying: a press stops the retries", From::retrying, ks, Event::press, Phase::idle, false, std::nullopt},
    {"retrying: the tray item stops the retries", From::retrying, ks, Event::trayItem, Phase::idle, false, std::nullopt},
    {"retrying: a quit stops the retries", From::retrying, ks, Event::quit, Phase::idle, false, std::nullopt},
    {"retrying: a connect takes over and fails", From::retrying, ks, Event::connect, Phase::failed, true, Kind::noServerReached, true},
    {"retrying: a drop report changes nothing", From::retrying, ks, Event::drop, Phase::switching, true, Kind::retryingBlocked},
    {"retrying: the subscription's end ends them", From::retrying, ks, Event::expiry, Phase::failed, true, Kind::noSubscription, true},
    {"retrying: a delete ends them", From::retrying, ks, Event::deleteSubscription, Phase::idle, false, std::nullopt},
    {"retrying: a reset ends them", From::retrying, ks, Event::resetAccount, Phase::idle, false, Kind::resetFailed},
    {"retrying: the kill switch off changes the text", From::retrying, ks, Event::killSwitchOff, Phase::switching, false, Kind::retrying},
    {"retrying: without kill switch the text has no block", From::retrying, noKs, Event::wake, Phase::switching, false, Kind::retrying},
    {"reapplying: a press stops it", From::reapplying, ks, Event::press, Phase::idle, false, std::nullopt},
    {"reapplying: a quit stops it", From::reapplying, ks, Event::quit, Phase::idle, false, std::nullopt},
    {"reapplying: a delete ends it without a failure", From::reapplying, ks, Event::deleteSubscription, Phase::idle, false, std::nullopt},
    // A stop the client decided: never "Отключено" while the block holds.
    {"failed: a press connects again", From::failed, noKs, Event::press, Phase::failed, false, Kind::noServerReached},
    {"failed: Повторить takes the engine's state", From::failed, noKs, Event::retryButton, Phase::failed, false, std::nullopt},
    {"failed with the block: a press lifts it", From::failed, ks, Event::press, Phase::idle, false, std::nullopt},
    {"failed with the block: the tray item lifts it", From::failed, ks, Event::trayItem, Phase::idle, false, std::nullopt},
    {"failed with the block: a quit lifts it", From::failed, ks, Event::quit, Phase::idle, false, std::nullopt},
    {"failed with the block: Повторить keeps telling it", From::failed, ks, Event::retryButton, Phase::failed, true, Kind::trafficBlocked},
    {"failed with the block: a delete lifts it", From::failed, ks, Event::deleteSubscription, Phase::idle, false, std::nullopt},
    {"failed with the block: a reset lifts it", From::failed, ks, Event::resetAccount, Phase::idle, false, Kind::resetFailed},
    {"failed with the block: the kill switch off lifts it", From::failed, ks, Event::killSwitchOff, Phase::failed, false, Kind::noServerReached},
};
// clang-format on

} // namespace

TEST(ConnectionPhases, EveryPhaseAndEventLeadWhereTheTableSays)
{
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PhaseTableRow t(row);
        t.reach();
        if (::testing::Test::HasFatalFailure())
            return;
        t.apply();
        (void)QTest::qWaitFor([&] { return t.seen() == t.expected(); }, 5000);
        EXPECT_EQ(t.seen(), t.expected());
        // No path shows a plain stop while the block holds.
        EXPECT_FALSE(t.controller.session()->status() == VpnStatus::disconnected && t.tunnel.holdsBlock());
        t.finish();
    }
}
