// What Windows does with each kind of traffic while the engine runs, asked
// of the model of its routing and firewall decisions over the stand-ins'
// state: one table per kill-switch setting, one row per kind of traffic,
// one column per phase of a connection's life. A cell is the interface
// that carries the traffic, or "blocked".
#include "engine_fixture.h"

#include "leak_probe.h"
#include "run_task.h"
#include "windows_machine.h"
#include "windows_network_model.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "wait_for.h"

#include <csignal>
#include <iostream>
#include <memory>

using namespace qrion;
using qrion::testing::runTask;

namespace {

const QStringList kPhases{"connecting",    "connected",   "restart",     "core died",
                          "app restarted", "health stop", "disconnected"};
const QString kNodeA = QStringLiteral("203.0.113.7");
const QString kNodeB = QStringLiteral("203.0.113.8");
const QString kEverywhere = QStringLiteral("192.168.1.1@Ethernet fe80::1@Ethernet fd00::1@Ethernet");
const QString kThroughTunnel = QStringLiteral("1.1.1.1@wintun");

QStringList same(const QString &cell)
{
    return QStringList(kPhases.size(), cell);
}

// Rows in LeakProbe's order, columns in kPhases' order.
const QList<QStringList> kWithoutKillSwitch = {
    {"Ethernet", "wintun", "Ethernet", "Ethernet", "Ethernet", "Ethernet", "Ethernet"},
    {kEverywhere, kThroughTunnel, kEverywhere, kEverywhere, kEverywhere, kEverywhere, kEverywhere},
    {"Ethernet", "wintun", "Ethernet", "Ethernet", "Ethernet", "Ethernet", "Ethernet"},
    {"Ethernet", "blocked", "Ethernet", "Ethernet", "Ethernet", "Ethernet", "Ethernet"},
    {"Ethernet", "blocked", "Ethernet", "Ethernet", "Ethernet", "Ethernet", "Ethernet"},
    {"Ethernet", "blocked", "Ethernet", "Ethernet", "Ethernet", "Ethernet", "Ethernet"},
    {"Ethernet", "blocked", "Ethernet", "Ethernet", "Ethernet", "Ethernet", "Ethernet"},
    {"Ethernet", "blocked", "Ethernet", "Ethernet", "Ethernet", "Ethernet", "Ethernet"},
    same("Ethernet"),
    same("Ethernet"),
    same("Ethernet"),
    // Direct routing stays direct: bound to Ethernet's address, not into
    // the tunnel and back to the core.
    same("Ethernet"),
};

const QList<QStringList> kWithKillSwitch = {
    {"blocked", "wintun", "blocked", "blocked", "Ethernet", "blocked", "Ethernet"},
    {"nothing", kThroughTunnel, "nothing", "nothing", kEverywhere, "nothing", kEverywhere},
    {"blocked", "wintun", "blocked", "blocked", "Ethernet", "blocked", "Ethernet"},
    {"blocked", "blocked", "blocked", "blocked", "Ethernet", "blocked", "Ethernet"},
    {"blocked", "blocked", "blocked", "blocked", "Ethernet", "blocked", "Ethernet"},
    {"blocked", "blocked", "blocked", "blocked", "Ethernet", "blocked", "Ethernet"},
    {"blocked", "blocked", "blocked", "blocked", "Ethernet", "blocked", "Ethernet"},
    {"blocked", "blocked", "blocked", "blocked", "Ethernet", "blocked", "Ethernet"},
    same("Ethernet"),
    same("Ethernet"),
    same("Ethernet"),
    // The kill switch lets the core out to its nodes alone.
    {"blocked", "blocked", "blocked", "blocked", "Ethernet", "blocked", "Ethernet"},
};

QCoro::Task<> keep(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

class LeakMatrix : public EngineFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The model's verdicts on the stand-ins' state as it is now.
    QStringList verdicts(const QString &node) const
    {
        const LeakProbe probe(QHostAddress(node), nodePort(), QDir(StandinEnv::standinsDir()).filePath("xray"),
                              coreDirectSource());
        return probe.column(WindowsNetworkModel(WindowsMachine::load(env.stateDir())));
    }

    int nodePort() const { return node.serverPort(); }

    // Where the running core binds its direct connections, if it does.
    QHostAddress coreDirectSource() const
    {
        const QJsonArray outbounds =
            QJsonDocument::fromJson(env.runningConfig()).object().value(QStringLiteral("outbounds")).toArray();
        for (const QJsonValue &outbound : outbounds) {
            if (outbound.toObject().value(QStringLiteral("protocol")).toString() == QLatin1String("freedom"))
                return QHostAddress(outbound.toObject().value(QStringLiteral("sendThrough")).toString());
        }
        return {};
    }

    // Starts a connect and gives back its verdicts taken while the engine
    // waits for the bridge's adapter, then lets the connect finish.
    QStringList verdictsWhileConnecting(const QString &address)
    {
        const qsizetype bridges = bridgeStarts();
        auto done = std::make_shared<bool>(false);
        QCoro::Task<> start = keep(tunnel->connect(link(address), false, {}), done);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bridgeStarts() > bridges || *done; }, 10000));
        const QStringList seen = verdicts(address);
        runTask(std::move(start));
        return seen;
    }

    qsizetype bridgeStarts() const
    {
        qsizetype count = 0;
        for (const QStringList &call : env.log())
            count += call.value(0) == QLatin1String("tun2socks") ? 1 : 0;
        return count;
    }

    // Waits until the stand-ins have had no call for a while: a teardown
    // that runs by itself has finished.
    void settle()
    {
        qsizetype calls = -1;
        while (calls != env.log().size()) {
            calls = env.log().size();
            QTest::qWait(300);
        }
    }
};

TEST_P(LeakMatrix, EveryKindOfTrafficInEveryPhase)
{
    const bool killSwitchOn = GetParam();
    killSwitch = killSwitchOn;
    // A bridge slow to start: the connecting phase lasts.
    env.delayOn(QStringLiteral("tun2socks"), {}, 400);
    timings.adapterWait = std::chrono::milliseconds(10000);
    tunnel = makeTunnel();
    QList<QStringList> columns;

    columns << verdictsWhileConnecting(kNodeA);
    columns << verdicts(kNodeA);
    // A failover: the next core replaces the running one.
    columns << verdictsWhileConnecting(kNodeB);
    const QList<QJsonObject> cores = env.liveProcesses(QStringLiteral("xray"));
    ASSERT_EQ(cores.size(), 1);
    ::kill(static_cast<pid_t>(cores.first().value("pid").toInteger()), SIGKILL);
    WAIT_TRUE(env.liveProcesses(QStringLiteral("tun2socks")).isEmpty());
    settle();
    columns << verdicts(kNodeB);
    runTask(tunnel->disconnect());

    connectWithToolAndKillIt(env, link(kNodeA), killSwitchOn);
    // Started again: the application's tunnel clears what the killed one left.
    tunnel = makeTunnel();
    runTask(tunnel->removeLeftoverRules());
    columns << verdicts(kNodeA);
    try {
        runTask(tunnel->connect(link(kNodeA), false, {}));
    } catch (const std::exception &error) {
        ADD_FAILURE() << "no connect after the crash: " << error.what();
    }
    // A stop the client decides (a health verdict, a give-up) ends the core
    // and the bridge but must leave the block as a crash does.
    runTask(tunnel->stopKeepingKillSwitch());
    columns << verdicts(kNodeA);
    runTask(tunnel->disconnect());
    columns << verdicts(kNodeA);

    QList<QStringList> expected;
    for (qsizetype phase = 0; phase < kPhases.size(); ++phase) {
        QStringList column;
        for (const QStringList &row : killSwitchOn ? kWithKillSwitch : kWithoutKillSwitch)
            column << row.at(phase);
        expected << column;
    }
    const QString title = killSwitchOn ? QStringLiteral("kill switch on") : QStringLiteral("kill switch off");
    std::cout << title.toStdString() << "\n" << LeakProbe::render(kPhases, columns).toStdString() << std::flush;
    for (qsizetype phase = 0; phase < kPhases.size(); ++phase) {
        for (qsizetype row = 0; row < LeakProbe::labels().size(); ++row) {
            EXPECT_EQ(columns.value(phase).value(row), expected.at(phase).at(row))
                << LeakProbe::labels().at(row).toStdString() << ", " << kPhases.at(phase).toStdString();
        }
    }
    expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(KillSwitch, LeakMatrix, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "On" : "Off"; });

} // namespace
