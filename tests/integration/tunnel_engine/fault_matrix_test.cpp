// The engine over the stand-ins, with faults arriving at every phase of a
// start and while connected: the statuses it reports, that `connected`
// never stands with a dead core, and what the stand-ins' state holds
// afterwards.
#include "engine_fixture.h"

#include "run_task.h"

#include "platform/session_end_hold.h"
#include "platform/termination_watcher.h"

#include <QJsonDocument>
#include <QPointer>
#include "wait_for.h"

#include <algorithm>
#include <csignal>
#include <memory>

using namespace qrion;
using qrion::testing::runTask;

namespace {

const QString kInterrupted = QStringLiteral("start interrupted: the tunnel was stopped");

// How one start ended.
struct StartRun {
    bool done = false;
    std::optional<QString> failure;
};

QCoro::Task<> record(QCoro::Task<> start, std::shared_ptr<StartRun> run)
{
    try {
        co_await std::move(start);
    } catch (const std::exception &error) {
        run->failure = QString::fromUtf8(error.what());
    }
    run->done = true;
}

qint64 pidOf(const StandinEnv &env, const QString &program)
{
    const QList<QJsonObject> live = env.liveProcesses(program);
    return live.size() == 1 ? live.first().value(QStringLiteral("pid")).toInteger() : 0;
}

// A stop, then the word that the quit has finished, as the shell gives it.
QCoro::Task<> stopThenRelease(QCoro::Task<> stop, QPointer<SessionEndHold> hold)
{
    co_await std::move(stop);
    if (hold)
        hold->quitFinished();
}

class FaultMatrix;

// How a case ends: a running tunnel, or none.
enum class Ending {
    connected,
    down
};

struct Fault {
    const char *name;
    // Slows the stand-ins where the case needs a phase to last.
    std::function<void(StandinEnv &)> arrange;
    // Drives the engine into the fault. `flag` is the kill-switch value
    // under test: the stored flag, or for a switch case the value switched to.
    std::function<void(FaultMatrix &, bool flag)> act;
    QList<VpnStatus> statuses;
    // What the start (the first one, for overlapping starts) failed with, as
    // a prefix; empty when it completed.
    QString startFailure;
    Ending ending;
    // The kill switch stays engaged afterwards when it was on (the core or
    // bridge died, or the start failed: it holds until the user disconnects).
    bool killSwitchStays = false;
    // A start check long enough to land a fault inside it.
    bool longStartCheck = false;
};

void PrintTo(const Fault &fault, std::ostream *out)
{
    *out << fault.name;
}

class FaultMatrix : public EngineFixture, public ::testing::WithParamInterface<std::tuple<Fault, bool>> {
public:
    // For the cases in the table.
    using EngineFixture::env;
    using EngineFixture::killSwitch;
    using EngineFixture::listener;
    using EngineFixture::tunnel;

    std::shared_ptr<StartRun> beginStart()
    {
        auto run = std::make_shared<StartRun>();
        QCoro::connect(record(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}), run), &listener, [] {});
        runs << run;
        return run;
    }

    void connectNow()
    {
        const auto run = beginStart();
        WAIT_TRUE(run->done);
        ASSERT_FALSE(run->failure) << run->failure->toStdString();
    }

    void inBackground(QCoro::Task<> task)
    {
        QCoro::connect(std::move(task), &listener, [] {});
    }

    void waitForCore() { WAIT_TRUE(pidOf(env, QStringLiteral("xray")) != 0); }
    void waitForBridge() { WAIT_TRUE(pidOf(env, QStringLiteral("tun2socks")) != 0); }
    void kill(const QString &program)
    {
        const qint64 pid = pidOf(env, program);
        ASSERT_NE(pid, 0) << program.toStdString();
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    void waitForStatus(VpnStatus status) { WAIT_TRUE(!statuses.isEmpty() && statuses.last() == status); }

    void switchKillSwitch(bool value)
    {
        killSwitch = value;
        inBackground(tunnel->applyKillSwitch(value));
    }

    QList<std::shared_ptr<StartRun>> runs;
};

// A bridge slow to bring its adapter up: the adapter phase lasts. (The
// routes themselves are set in the process, at once.)
void slowBridge(StandinEnv &env)
{
    env.delayOn(QStringLiteral("tun2socks"), {}, 300);
}

// The bridge runs but its adapter never comes: the start stays in the
// adapter phase, whose own steps are system calls that take no time.
void adapterNeverComes(StandinEnv &env)
{
    env.silentOn(QStringLiteral("tun2socks"), {});
}

const Fault kFaults[] = {
    {"CoreKilledInTheStartCheck",
     {},
     [](FaultMatrix &m, bool) {
         m.beginStart();
         m.waitForCore();
         m.kill("xray");
     },
     {VpnStatus::connecting, VpnStatus::error},
     "xray exited at start",
     Ending::down,
     true,
     true},
    {"CoreKilledInTheAdapterPhase",
     adapterNeverComes,
     [](FaultMatrix &m, bool) {
         m.beginStart();
         m.waitForBridge();
         m.kill("xray");
     },
     {VpnStatus::connecting, VpnStatus::error},
     "xray exited while connecting",
     Ending::down,
     true},
    {"CoreKilledWhileConnected",
     {},
     [](FaultMatrix &m, bool) {
         m.connectNow();
         m.kill("xray");
         m.waitForStatus(VpnStatus::disconnected);
     },
     {VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnected},
     {},
     Ending::down,
     true},
    {"BridgeKilledWhileConnected",
     {},
     [](FaultMatrix &m, bool) {
         m.connectNow();
         m.kill("tun2socks");
         m.waitForStatus(VpnStatus::disconnected);
     },
     {VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnected},
     {},
     Ending::down,
     true},
    {"StopInTheStartCheck",
     {},
     [](FaultMatrix &m, bool) {
         m.beginStart();
         m.waitForCore();
         runTask(m.tunnel->disconnect());
     },
     {VpnStatus::connecting, VpnStatus::disconnecting, VpnStatus::disconnected},
     kInterrupted,
     Ending::down,
     false,
     true},
    {"StopInTheAdapterPhase",
     adapterNeverComes,
     [](FaultMatrix &m, bool) {
         m.beginStart();
         m.waitForBridge();
         runTask(m.tunnel->disconnect());
     },
     {VpnStatus::connecting, VpnStatus::disconnecting, VpnStatus::disconnected},
     kInterrupted,
     Ending::down},
    {"StopWhileConnected",
     {},
     [](FaultMatrix &m, bool) {
         m.connectNow();
         runTask(m.tunnel->disconnect());
     },
     {VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnecting, VpnStatus::disconnected},
     {},
     Ending::down},
    {"KillSwitchSwitchedInTheAdapterPhase",
     slowBridge,
     [](FaultMatrix &m, bool flag) {
         m.killSwitch = !flag;
         const auto run = m.beginStart();
         m.waitForBridge();
         m.switchKillSwitch(flag);
         WAIT_TRUE(run->done);
     },
     {VpnStatus::connecting, VpnStatus::connected},
     {},
     Ending::connected},
    {"KillSwitchSwitchedThenStopped",
     {},
     [](FaultMatrix &m, bool flag) {
         m.killSwitch = !flag;
         m.connectNow();
         // The stop arrives while the switch waits for the start's turn.
         m.switchKillSwitch(flag);
         runTask(m.tunnel->disconnect());
     },
     {VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnecting, VpnStatus::disconnected},
     {},
     Ending::down},
    {"KillSwitchSwitchedDuringAStop",
     {},
     [](FaultMatrix &m, bool flag) {
         m.killSwitch = !flag;
         m.connectNow();
         m.inBackground(m.tunnel->disconnect());
         m.switchKillSwitch(flag);
         m.waitForStatus(VpnStatus::disconnected);
     },
     {VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnecting, VpnStatus::disconnected},
     {},
     Ending::down},
    {"CoreKilledThenStartedAgain",
     [](StandinEnv &env) { env.delayOn(QStringLiteral("iphlpapi"), {"DeleteIpForwardEntry2"}, 300); },
     [](FaultMatrix &m, bool) {
         m.connectNow();
         m.kill("xray");
         m.waitForStatus(VpnStatus::disconnected);
         // The old routes are still being deleted: the new start waits for that.
         m.connectNow();
     },
     {VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnected, VpnStatus::connecting,
      VpnStatus::connected},
     {},
     Ending::connected},
    {"TwoStartsOverlapping",
     {},
     [](FaultMatrix &m, bool) {
         m.beginStart();
         m.waitForCore();
         const auto second = m.beginStart();
         WAIT_TRUE(second->done);
         ASSERT_FALSE(second->failure) << second->failure->toStdString();
     },
     {VpnStatus::connecting, VpnStatus::connecting, VpnStatus::connected},
     kInterrupted,
     Ending::connected,
     false,
     true},
    {"TerminationSignalWhileConnected",
     {},
     [](FaultMatrix &m, bool) {
         TerminationWatcher watcher(QStringLiteral("ending"));
         QObject::connect(&watcher, &TerminationWatcher::terminationRequested, &m.listener,
                          [&m] { m.inBackground(m.tunnel->disconnect()); });
         m.connectNow();
         ::raise(SIGTERM);
         m.waitForStatus(VpnStatus::disconnected);
     },
     {VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnecting, VpnStatus::disconnected},
     {},
     Ending::down},
    {"SessionEndWhileConnected",
     {},
     [](FaultMatrix &m, bool) {
         SessionEndHold hold(QStringLiteral("ending"), {[](const QString &) {}, [] {}}, std::chrono::seconds(20));
         QObject::connect(&hold, &SessionEndHold::quitRequested, &m.listener,
                          [&m, &hold] { m.inBackground(stopThenRelease(m.tunnel->disconnect(), &hold)); });
         m.connectNow();
         hold.announce();
         hold.end(true);
         // Windows ends the process right after this answer: by now nothing
         // of the tunnel may be left.
         EXPECT_EQ(m.tunnel->currentStatus(), VpnStatus::disconnected);
         EXPECT_TRUE(m.env.liveProcesses(QStringLiteral("xray")).isEmpty());
         EXPECT_TRUE(m.env.liveProcesses(QStringLiteral("tun2socks")).isEmpty());
         EXPECT_TRUE(m.env.routes().isEmpty());
         EXPECT_TRUE(m.env.filtersInForce().isEmpty()) << m.env.filtersInForce().join(", ").toStdString();
     },
     {VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnecting, VpnStatus::disconnected},
     {},
     Ending::down},
};

TEST_P(FaultMatrix, EndsInTheRightStateAndLeavesWhatItShould)
{
    const auto &[fault, flag] = GetParam();
    if (fault.arrange)
        fault.arrange(env);
    timings.coreStartCheck = std::chrono::milliseconds(fault.longStartCheck ? 3000 : 300);
    killSwitch = flag;
    tunnel = makeTunnel();

    fault.act(*this, flag);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(runs.isEmpty());
    WAIT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto &run) { return run->done; }));
    const std::optional<QString> failure = runs.first()->failure;
    if (fault.startFailure.isEmpty())
        EXPECT_FALSE(failure) << failure->toStdString();
    else
        EXPECT_TRUE(failure && failure->startsWith(fault.startFailure))
            << failure.value_or("(completed)").toStdString();

    WAIT_EQ(statuses, fault.statuses);
    const bool killSwitchOn = fault.ending == Ending::connected ? flag : flag && fault.killSwitchStays;
    if (fault.ending == Ending::connected) {
        EXPECT_EQ(tunnel->currentStatus(), VpnStatus::connected);
        WAIT_EQ(env.liveProcesses(QStringLiteral("xray")).size(), 1);
        EXPECT_EQ(env.liveProcesses(QStringLiteral("tun2socks")).size(), 1);
        EXPECT_EQ(env.routes().size(), 3) << QJsonDocument(env.routes()).toJson().toStdString();
        EXPECT_TRUE(env.leakGuardsHeld());
    } else {
        EXPECT_NE(tunnel->currentStatus(), VpnStatus::connected) << "connected without a core";
        WAIT_TRUE(env.liveProcesses(QStringLiteral("xray")).isEmpty());
        WAIT_TRUE(env.liveProcesses(QStringLiteral("tun2socks")).isEmpty());
        WAIT_TRUE(env.routes().isEmpty());
        // The leak guards hold as long as the kill switch does.
        if (!killSwitchOn) {
            WAIT_TRUE(!env.leakGuardsHeld());
        }
    }
    WAIT_EQ(env.killSwitchHeld(), killSwitchOn);

    // The next stop leaves nothing at all.
    runTask(tunnel->disconnect());
    expectNothingLeft();
    EXPECT_TRUE(env.tempFiles().isEmpty()) << env.tempFiles().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Fault, bool>> &info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) ? "_KillSwitchOn" : "_KillSwitchOff");
                         });

} // namespace
