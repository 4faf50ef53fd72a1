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

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include "wait_for.h"

#include <csignal>
#include <iostream>
#include <memory>

using namespace qrion;
using qrion::testing::runTask;

namespace {

const QStringList kPhases{"connecting",    "connected",     "restart",     "core died",
                          "client killed", "app restarted", "health stop", "disconnected"};
const QString kNodeA = QStringLiteral("203.0.113.7");
const QString kNodeB = QStringLiteral("203.0.113.8");
const QString kEverywhere = QStringLiteral("192.168.1.1@Ethernet fe80::1@Ethernet fd00::1@Ethernet");
const QString kThroughTunnel = QStringLiteral("1.1.1.1@wintun");

// Every row over the physical adapter: nothing of ours in force.
const QStringList kNothingInForce{"Ethernet", kEverywhere, "Ethernet", "Ethernet", "Ethernet", "Ethernet",
                                  "Ethernet", "Ethernet",  "Ethernet", "Ethernet", "Ethernet", "Ethernet",
                                  "Ethernet", "Ethernet",  "Ethernet", "Ethernet"};
// The leak guards while connected: name queries only through the tunnel,
// no global IPv6 around it; the LAN, DHCP and neighbour discovery work.
// The core's direct connections are bound to Ethernet's address and stay
// out of the tunnel.
const QStringList kConnected{"wintun",  kThroughTunnel, "wintun",   "blocked",  "blocked",  "blocked",
                             "blocked", "blocked",      "Ethernet", "Ethernet", "Ethernet", "wintun",
                             "wintun",  "Ethernet",     "Ethernet", "Ethernet"};
// The kill switch held without a tunnel: only our programs, the nodes, the
// LAN, DHCP and neighbour discovery go out, whatever the user's allow rule.
const QStringList kHeld{"blocked",  "nothing",  "blocked",  "blocked", "blocked",  "blocked",  "blocked",  "blocked",
                        "Ethernet", "Ethernet", "Ethernet", "blocked", "Ethernet", "Ethernet", "Ethernet", "Ethernet"};

QStringList heldForAnotherClient()
{
    // The killed client's own permit names that client, not this one.
    QStringList held = kHeld;
    held[12] = QStringLiteral("blocked");
    return held;
}

// Columns in kPhases' order, each a column of rows in LeakProbe's order.
const QList<QStringList> kWithoutKillSwitch{kNothingInForce, kConnected,      kNothingInForce, kNothingInForce,
                                            kNothingInForce, kNothingInForce, kNothingInForce, kNothingInForce};
const QList<QStringList> kWithKillSwitch{kHeld,           kConnected, kHeld,          kHeld, heldForAnotherClient(),
                                         kNothingInForce, kHeld,      kNothingInForce};

// The home-wired PC with an allow rule of the user's for a program.
QJsonObject machineWithAllowRule()
{
    QJsonObject machine = WindowsMachine::homeWired();
    machine.insert(QStringLiteral("rules"), QJsonArray{QJsonArray::fromStringList(LeakProbe::allowedProgramRule())});
    return machine;
}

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
                              QCoreApplication::applicationFilePath(), coreDirectSource());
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
    env.setMachine(machineWithAllowRule());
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
    columns << verdicts(kNodeA);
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

    const QList<QStringList> &expected = killSwitchOn ? kWithKillSwitch : kWithoutKillSwitch;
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

// The guards are filters below the firewall: they hold the same where the
// firewall is switched off or does not enforce its own rules.
class LeakMatrixWithoutTheFirewall : public LeakMatrix {};

TEST_P(LeakMatrixWithoutTheFirewall, TheGuardsHoldAsTheyDo)
{
    QJsonObject machine = machineWithAllowRule();
    machine.insert(QStringLiteral("firewall"), GetParam() ? QStringLiteral("off") : QStringLiteral("ignored"));
    env.setMachine(machine);
    killSwitch = true;
    tunnel = makeTunnel();
    runTask(tunnel->connect(link(kNodeA), false, {}));
    EXPECT_EQ(verdicts(kNodeA), kConnected);
    runTask(tunnel->stopKeepingKillSwitch());
    EXPECT_EQ(verdicts(kNodeA), kHeld);
    runTask(tunnel->disconnect());
    EXPECT_EQ(verdicts(kNodeA), kNothingInForce);
    expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Firewall, LeakMatrixWithoutTheFirewall, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Off" : "Ignored"; });

// A client killed with the kill switch on leaves it holding; whoever comes
// next clears it: another account's client at its start, or the
// uninstaller through the client's clean-up switch.
class LeakAfterACrash : public LeakMatrix {};

TEST_F(LeakAfterACrash, TheNextAccountOrTheUninstallerClearsTheKillSwitch)
{
    for (const bool uninstall : {false, true}) {
        SCOPED_TRACE(uninstall ? "uninstall" : "another account");
        connectWithToolAndKillIt(env, link(kNodeA), true);
        ASSERT_EQ(verdicts(kNodeA), heldForAnotherClient());
        if (uninstall) {
            QProcess cleanup;
            cleanup.start(QStringLiteral(QRION_APP_PATH), {QStringLiteral("--remove-network-guards")});
            ASSERT_TRUE(cleanup.waitForFinished(30000));
            EXPECT_EQ(cleanup.exitCode(), 0) << cleanup.readAllStandardError().toStdString();
        } else {
            // The other account's own data folder: nothing of the first one's.
            QTemporaryDir otherAccount;
            const QByteArray saved = qgetenv("XDG_DATA_HOME");
            qputenv("XDG_DATA_HOME", otherAccount.path().toUtf8());
            tunnel = makeTunnel();
            runTask(tunnel->removeLeftoverRules());
            qputenv("XDG_DATA_HOME", saved);
        }
        EXPECT_TRUE(env.filtersInForce().isEmpty()) << env.filtersInForce().join(", ").toStdString();
        EXPECT_EQ(verdicts(kNodeA), kNothingInForce);
        // The routes the killed client left go with the next start as usual.
        tunnel = makeTunnel();
        runTask(tunnel->removeLeftoverRules());
    }
    expectNothingLeft();
}

} // namespace
