#include "engine_fixture.h"

#include "fake_doh_service.h"
#include "run_task.h"
#include "scoped_app_config.h"
#include "windows_network_model.h"

#include "platform/diagnostic_log.h"
#include "platform/platform_error.h"
#include "tunnel/tunnel_failure.h"
#include "windows/desktop_tun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QCoroAbstractSocket>
#include <QHostAddress>
#include <QTcpSocket>
#include "wait_for.h"

#include <cstdio>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qrion;
using qrion::testing::runTask;

namespace {

bool isStatsQuery(const QStringList &call)
{
    return call.mid(0, 3) == QStringList{"xray", "api", "statsquery"};
}

// The support log as the application keeps it, for one test.
class InstalledLog {
public:
    InstalledLog() { DiagnosticLog::install(&m_log); }
    ~InstalledLog() { DiagnosticLog::install(nullptr); }
    InstalledLog(const InstalledLog &) = delete;
    InstalledLog &operator=(const InstalledLog &) = delete;

    QString text() const { return m_log.recent(); }

private:
    QTemporaryDir m_dir;
    DiagnosticLog m_log{m_dir.filePath(QStringLiteral("logs"))};
};

// Runs a shell script in `dir` as the unprivileged account "nobody": the
// user's other programs, which run without the client's rights.
bool runAsAnotherAccount(const QString &dir, const QString &script)
{
    QProcess shell;
    shell.setWorkingDirectory(dir);
    shell.start(QStringLiteral("setpriv"),
                {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", "sh", "-c", script});
    return shell.waitForFinished(10000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

} // namespace

TEST_F(EngineFixture, SingleNodeByNameConnectsWithRoutesGuardsAndLiveStatistics)
{
    const InstalledLog log;
    killSwitch = true;
    runTask(tunnel->connect(link(QStringLiteral("localhost")), false, {}));

    WAIT_EQ(statuses, (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::connected}));
    EXPECT_EQ(tunnel->currentStatus(), VpnStatus::connected);
    const QList<QStringList> expected = startCalls({"127.0.0.1"}, true);
    EXPECT_EQ(steadyLog(), expected);
    // No shell and no tool: the core and the bridge are the only programs;
    // the adapter, its routes and the guards go through system interfaces.
    for (const QStringList &call : env.log())
        EXPECT_TRUE(QStringList({"xray", "tun2socks", "iphlpapi", "wfp"}).contains(call.value(0)))
            << call.join(' ').toStdString();

    // The core runs from its folder with its asset location, on a pinned
    // node address, from a configuration handed over on standard input: no
    // file in the temporary folder.
    const QList<QJsonObject> cores = env.liveProcesses(QStringLiteral("xray"));
    ASSERT_EQ(cores.size(), 1);
    EXPECT_EQ(cores.first().value("cwd").toString(), StandinEnv::standinsDir());
    EXPECT_EQ(cores.first().value("asset").toString(), StandinEnv::standinsDir());
    const QByteArray written = env.runningConfig();
    EXPECT_TRUE(written.contains("\"address\":\"127.0.0.1\"")) << written.toStdString();
    EXPECT_FALSE(written.contains("localhost"));
    EXPECT_TRUE(env.tempFiles().isEmpty()) << env.tempFiles().join(", ").toStdString();
    EXPECT_TRUE(env.killSwitchHeld());
    EXPECT_TRUE(env.leakGuardsHeld());

    // Real bytes through the core's SOCKS5 port show up as download speed,
    // measured from the first sample on (an idle tunnel shows nothing
    // moving: the samples' own bytes do not count).
    stats.clear();
    WAIT_TRUE(!stats.isEmpty());
    EXPECT_EQ(stats.first().downSpeed(), 0);
    const QByteArray body =
        runTask(socksFetch(tunnel->localPorts().socks, QStringLiteral("127.0.0.1"), http.serverPort(),
                           "GET /bytes/300000 HTTP/1.1\r\nHost: x\r\n\r\n", env.tunnelProxyAccount()));
    EXPECT_TRUE(body.endsWith(QByteArray(1000, 'x')));
    WAIT_TRUE(std::any_of(stats.begin(), stats.end(), [](const VpnStats &s) { return s.downSpeed() > 0; }));
    const auto moving = std::find_if(stats.begin(), stats.end(), [](const VpnStats &s) { return s.downSpeed() > 0; });
    ASSERT_NE(moving, stats.end());
    EXPECT_GT(moving->upSpeed(), 0);
    EXPECT_TRUE(moving->duration().startsWith("00:00:0")) << moving->duration().toStdString();
    // Read from the core's statistics service, without a process each time.
    const QList<QStringList> calls = env.log();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), isStatsQuery));

    // The statistics query, repeated every second, stays out of the support
    // log.
    EXPECT_FALSE(log.text().contains(QStringLiteral("statsquery"))) << log.text().toStdString();

    runTask(tunnel->disconnect());
}

TEST_F(EngineFixture, StatisticsFallBackToTheCoreCommandOnlyWhileItsServiceRefuses)
{
    env.setStatsServiceOff(true);
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses.size(), 2);
    WAIT_TRUE(stats.size() >= 2);
    const QList<QStringList> before = env.log();
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), isStatsQuery));

    // The service answers again: the next samples need no process.
    env.setStatsServiceOff(false);
    const qsizetype seen = stats.size();
    WAIT_TRUE(stats.size() >= seen + 2);
    env.clearLog();
    WAIT_TRUE(stats.size() >= seen + 4);
    const QList<QStringList> after = env.log();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), isStatsQuery));
    runTask(tunnel->disconnect());
}

TEST_F(EngineFixture, ADefaultPortHeldByAnotherProgramIsReplacedForTheWholeRun)
{
    struct Case {
        const char *held;
        quint16 LocalPorts::*field;
    };
    const Case cases[] = {{"socks", &LocalPorts::socks}, {"statistics", &LocalPorts::api}};
    config.connectivityCheckUrl = QStringLiteral("http://127.0.0.1:%1/generate_204").arg(http.serverPort());
    tunnel = makeTunnel();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.held);
        // Another proxy client listens there, on every address.
        const quint16 heldPort = LocalPorts().*c.field;
        QTcpServer other;
        ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, heldPort));
        env.clearLog();
        statuses.clear();
        runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
        WAIT_EQ(statuses, (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::connected}));

        // Only the held port moved, to one nobody holds.
        const LocalPorts ports = tunnel->localPorts();
        LocalPorts expected;
        expected.*c.field = ports.*c.field;
        EXPECT_EQ(ports, expected);
        EXPECT_NE(ports.*c.field, heldPort);
        EXPECT_NE(ports.*c.field, 0);
        EXPECT_EQ(env.tunnelSocksPort(), ports.socks);
        const QList<QStringList> calls = env.log();
        const auto bridge = std::find_if(calls.begin(), calls.end(),
                                         [](const QStringList &call) { return call.value(0) == "tun2socks"; });
        ASSERT_NE(bridge, calls.end());
        EXPECT_EQ(bridge->value(bridge->indexOf("-proxy") + 1),
                  QStringLiteral("socks5://USER:PASSWORD@127.0.0.1:%1").arg(ports.socks));

        // Traffic, the health check and the statistics all find the core
        // (speeds count from the first sample on).
        stats.clear();
        WAIT_TRUE(!stats.isEmpty());
        const QByteArray body =
            runTask(socksFetch(ports.socks, QStringLiteral("127.0.0.1"), http.serverPort(),
                               "GET /bytes/300000 HTTP/1.1\r\nHost: x\r\n\r\n", env.tunnelProxyAccount()));
        EXPECT_TRUE(body.endsWith(QByteArray(1000, 'x')));
        EXPECT_TRUE(runTask(tunnel->checkHealth()));
        WAIT_TRUE(std::any_of(stats.begin(), stats.end(), [](const VpnStats &s) { return s.downSpeed() > 0; }));
        const QList<QStringList> sampled = env.log();
        EXPECT_TRUE(std::none_of(sampled.begin(), sampled.end(), isStatsQuery));
        // The core's own query asks the same port.
        env.setStatsServiceOff(true);
        WAIT_TRUE(std::ranges::any_of(env.log(), isStatsQuery));
        const QList<QStringList> queried = env.log();
        const auto query = std::find_if(queried.begin(), queried.end(), isStatsQuery);
        EXPECT_EQ(query->value(3), QStringLiteral("--server=127.0.0.1:%1").arg(ports.api));
        env.setStatsServiceOff(false);

        runTask(tunnel->disconnect());
        WAIT_EQ(statuses.last(), VpnStatus::disconnected);
        expectNothingLeft();
    }
}

namespace {

// Everything a program that does not know the account gets from the local
// SOCKS5 port, and then from the HTTP port, to `host`:`port`.
QCoro::Task<std::pair<QByteArray, QByteArray>> unsignedAttempts(LocalPorts ports, quint16 port)
{
    QByteArray socks;
    {
        QTcpSocket socket;
        co_await qCoro(socket).connectToHost(QHostAddress::LocalHost, ports.socks, QIODevice::ReadWrite,
                                             std::chrono::seconds(5));
        socket.write(QByteArray("\x05\x01\x00", 3));
        socks = co_await qCoro(socket).readAll(std::chrono::seconds(5));
    }
    QByteArray http;
    {
        QTcpSocket socket;
        co_await qCoro(socket).connectToHost(QHostAddress::LocalHost, ports.http, QIODevice::ReadWrite,
                                             std::chrono::seconds(5));
        socket.write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").arg(port).toUtf8());
        http = co_await qCoro(socket).readAll(std::chrono::seconds(5));
    }
    co_return std::pair{socks, http};
}

} // namespace

TEST_F(EngineFixture, LocalProxiesTakeOnlyTheRunsOwnAccount)
{
    config.connectivityCheckUrl = QStringLiteral("http://127.0.0.1:%1/generate_204").arg(http.serverPort());
    tunnel = makeTunnel();
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses, (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::connected}));
    const LocalPorts ports = tunnel->localPorts();
    const LocalProxyAccount account = tunnel->localProxyAccount();
    // The bridge signs in with the account the core takes.
    EXPECT_EQ(env.tunnelProxyAccount(), account);
    EXPECT_EQ(account.user.size(), 16);
    EXPECT_EQ(account.password.size(), 32);

    const QByteArray request = "GET /bytes/3000 HTTP/1.1\r\nHost: x\r\n\r\n";
    const auto fetch = [&](const LocalProxyAccount &as) {
        return runTask(socksFetch(ports.socks, QStringLiteral("127.0.0.1"), http.serverPort(), request, as));
    };
    EXPECT_TRUE(fetch(account).endsWith(QByteArray(1000, 'x')));
    EXPECT_TRUE(fetch({}).isEmpty());
    EXPECT_TRUE(fetch({account.user, account.password + "0"}).isEmpty());
    const auto [socks, plain] = runTask(unsignedAttempts(ports, http.serverPort()));
    EXPECT_EQ(socks, QByteArray("\x05\xff", 2));
    EXPECT_TRUE(plain.startsWith("HTTP/1.1 407 ")) << plain.toStdString();
    // The health check signs in.
    EXPECT_TRUE(runTask(tunnel->checkHealth()));

    if (::geteuid() == 0) {
        // Another account on the PC gets nothing either.
        const QString script = QStringLiteral("python3 -c 'import socket,sys\n"
                                              "s=socket.create_connection((\"127.0.0.1\",%1),5)\n"
                                              "s.sendall(b\"\\x05\\x01\\x00\")\n"
                                              "sys.exit(0 if s.recv(2)==b\"\\x05\\xff\" else 1)'")
                                   .arg(ports.socks);
        EXPECT_TRUE(runAsAnotherAccount(QDir::rootPath(), script));
    } else {
        std::printf("second-account attempt skipped: needs root to run it as nobody\n");
    }

    // A new start makes a new account.
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses.last(), VpnStatus::connected);
    EXPECT_NE(tunnel->localProxyAccount(), account);
    EXPECT_EQ(env.tunnelProxyAccount(), tunnel->localProxyAccount());
    runTask(tunnel->disconnect());
}

TEST_F(EngineFixture, StatisticsSampledOnlyWhileSomeoneWantsThem)
{
    // A period no test waits for: an event soon can only come from a resume.
    timings.statsPeriod = std::chrono::hours(1);
    timings.healthStatsPeriod = std::chrono::hours(1);
    tunnel = makeTunnel();
    tunnel->setStatsWanted(VpnTunnel::StatsConsumer::speeds, false);
    tunnel->setStatsWanted(VpnTunnel::StatsConsumer::health, false);
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses.size(), 2);
    // The start's own stop reported its zero; nothing since.
    stats.clear();

    for (int round = 1; round <= 2; ++round) {
        tunnel->setStatsWanted(VpnTunnel::StatsConsumer::speeds, true);
        WAIT_EQ(stats.size(), round);
        ASSERT_EQ(stats.size(), round);
        EXPECT_EQ(stats.last().downSpeed(), 0);
        tunnel->setStatsWanted(VpnTunnel::StatsConsumer::speeds, false);
    }
    // The connected time ran on between the two.
    EXPECT_LE(stats.first().duration(), stats.last().duration());
    const QList<QStringList> calls = env.log();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), isStatsQuery));
    runTask(tunnel->disconnect());
}

TEST_F(EngineFixture, TheFreezeWatchAloneKeepsASlowerSample)
{
    timings.statsPeriod = std::chrono::hours(1);
    timings.healthStatsPeriod = std::chrono::milliseconds(50);
    tunnel = makeTunnel();
    tunnel->setStatsWanted(VpnTunnel::StatsConsumer::speeds, false);
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses.size(), 2);
    stats.clear();
    WAIT_TRUE(stats.size() >= 3);

    // Neither wants them: the samples stop.
    tunnel->setStatsWanted(VpnTunnel::StatsConsumer::health, false);
    QTest::qWait(100); // what was already on its way
    const qsizetype seen = stats.size();
    QTest::qWait(200);
    EXPECT_EQ(stats.size(), seen);
    runTask(tunnel->disconnect());
}

TEST_F(EngineFixture, DisconnectTearsDownInOrderAndLeavesNothing)
{
    killSwitch = true;
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses.size(), 2);
    env.clearLog();
    statuses.clear();
    stats.clear();

    runTask(tunnel->disconnect());

    WAIT_EQ(statuses, (QList<VpnStatus>{VpnStatus::disconnecting, VpnStatus::disconnected}));
    ASSERT_FALSE(stats.isEmpty());
    EXPECT_EQ(stats.last(), VpnStats::zero());
    const QList<QStringList> expected = stopCalls({"127.0.0.1"}, true);
    EXPECT_EQ(steadyLog(), expected);
    EXPECT_TRUE(env.tempFiles().isEmpty()) << env.tempFiles().join(", ").toStdString();
    expectNothingLeft();
}

TEST_F(EngineFixture, CoreDyingOnItsOwnTearsDownAdapterButKeepsKillSwitch)
{
    killSwitch = true;
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses.size(), 2);
    env.clearLog();
    statuses.clear();
    stats.clear();

    const QList<QJsonObject> cores = env.liveProcesses(QStringLiteral("xray"));
    ASSERT_EQ(cores.size(), 1);
    ::kill(static_cast<pid_t>(cores.first().value("pid").toInteger()), SIGKILL);

    WAIT_EQ(statuses, QList<VpnStatus>{VpnStatus::disconnected});
    WAIT_TRUE(!stats.isEmpty());
    EXPECT_EQ(stats.first(), VpnStats::zero());
    WAIT_TRUE(env.liveProcesses(QStringLiteral("tun2socks")).isEmpty());
    WAIT_TRUE(env.routes().isEmpty());
    // The kill switch holds, and with it the leak guards.
    WAIT_EQ(steadyLog(), routeTeardownCalls({"127.0.0.1"}));
    EXPECT_TRUE(env.killSwitchHeld());
    EXPECT_TRUE(env.leakGuardsHeld());

    runTask(tunnel->disconnect());
    expectNothingLeft();
}

TEST_F(EngineFixture, NodeNamesUnderAHeldKillSwitchComeFromTheClientsOwnResolver)
{
    const QString name = QStringLiteral("node.example.test");
    qrion::testing::FakeDohService doh;
    const qrion::testing::ScopedAppConfig trust(doh.settings());
    doh.setAddress(name, QStringLiteral("127.0.0.1"));
    config.dohServices = doh.settings().dohServices;
    systemNames.insert(name, QStringLiteral("127.0.0.1"));
    tunnel = makeTunnel();
    killSwitch = true;
    env.mapHost(QStringLiteral("probe.test:80"), QStringLiteral("127.0.0.1:%1").arg(http.serverPort()));

    // Nothing held yet: the system resolver answers.
    runTask(tunnel->connect(link(name), false, {}));
    WAIT_EQ(statuses, (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::connected}));
    EXPECT_EQ(doh.queriesFor(name), 0);

    const QList<QJsonObject> cores = env.liveProcesses(QStringLiteral("xray"));
    ASSERT_EQ(cores.size(), 1);
    ::kill(static_cast<pid_t>(cores.first().value("pid").toInteger()), SIGKILL);
    WAIT_EQ(statuses.size(), 3);
    WAIT_TRUE(env.routes().isEmpty());
    ASSERT_TRUE(env.killSwitchHeld());
    EXPECT_TRUE(WindowsNetworkModel(WindowsMachine::load(env.stateDir())).nameQueryReaches().isEmpty());

    // The held block stops the system resolver's queries, not ours: the
    // latency core and the next start still find the node.
    EXPECT_GT(runTask(tunnel->measureDelay(link(name))), 0);
    statuses.clear();
    runTask(tunnel->connect(link(name), false, {}));
    WAIT_EQ(statuses, (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::connected}));
    const QByteArray running = env.runningConfig();
    EXPECT_TRUE(running.contains("\"address\":\"127.0.0.1\"")) << running.toStdString();
    EXPECT_FALSE(running.contains(name.toUtf8()));
    EXPECT_GE(doh.queriesFor(name), 1);

    runTask(tunnel->disconnect());
    expectNothingLeft();
}

TEST_F(EngineFixture, ConnectWhileConnectedReplacesTheCoreSilently)
{
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses.size(), 2);
    statuses.clear();
    env.clearLog();

    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), true, {"example.ru"}));

    WAIT_EQ(statuses, (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::connected}));
    QTest::qWait(100);
    EXPECT_EQ(statuses.size(), 2);
    const QList<QStringList> expected = stopCalls({"127.0.0.1"}, false) + startCalls({"127.0.0.1"}, false);
    EXPECT_EQ(steadyLog(), expected);
    EXPECT_EQ(env.liveProcesses(QStringLiteral("xray")).size(), 1);
    EXPECT_EQ(env.liveProcesses(QStringLiteral("tun2socks")).size(), 1);

    runTask(tunnel->disconnect());
    expectNothingLeft();
}

TEST_F(EngineFixture, EveryConnectBringsUpTheSameAdapter)
{
    // One name and one GUID, read by the bridge as it reads its device: so
    // Windows keeps one network for the tunnel instead of a new one a connect.
    QList<QJsonObject> adapters;
    for (int round = 0; round < 2; ++round) {
        runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
        const QList<QJsonObject> bridges = env.liveProcesses(QStringLiteral("tun2socks"));
        ASSERT_EQ(bridges.size(), 1);
        adapters << QJsonObject{{"name", bridges.first().value("name")}, {"guid", bridges.first().value("guid")}};
        runTask(tunnel->disconnect());
        expectNothingLeft();
    }
    EXPECT_EQ(adapters.first(), (QJsonObject{{"name", "wintun"}, {"guid", "{5E8CD153-89AB-4759-8B16-E6BA7AC2DA3B}"}}));
    EXPECT_EQ(adapters.last(), adapters.first());
}

TEST_F(EngineFixture, BalancedStartWithoutVlessLinkLeavesTheTunnelAlone)
{
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses.size(), 2);
    env.clearLog();

    try {
        runTask(tunnel->connectBalanced({"ss://YWVzLTEyOC1nY206cGFzcw@127.0.0.1:8388#ss"}, false, {}));
        FAIL() << "expected a failure";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "connectBalanced: no vless link");
    }
    EXPECT_TRUE(env.log().isEmpty());
    EXPECT_EQ(tunnel->currentStatus(), VpnStatus::connected);

    runTask(tunnel->disconnect());
    expectNothingLeft();
}

TEST_F(EngineFixture, BalancedStartRoutesEveryNode)
{
    NodeServer second;
    const QString other =
        QStringLiteral(
            "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.2:%1?encryption=none&security=none&type=tcp#Two")
            .arg(second.serverPort());
    runTask(tunnel->connectBalanced({link(QStringLiteral("127.0.0.1")), other}, false, {}));
    WAIT_EQ(statuses, (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::connected}));
    EXPECT_EQ(steadyLog(), startCalls({"127.0.0.1", "127.0.0.2"}, false));
    runTask(tunnel->disconnect());
    expectNothingLeft();
}

struct StartFailure {
    const char *name;
    std::function<void(StandinEnv &)> arrange;
    QString message;
    // Calls after the core started, up to and including the clean-up.
    QList<QStringList> calls;
    // A shorter limit for the Windows tools, for a case where one hangs.
    std::chrono::milliseconds toolLimit{0};
};

// Keeps the case name, not the object's bytes, in the listed test names.
void PrintTo(const StartFailure &failure, std::ostream *out)
{
    *out << failure.name;
}

class EngineStartFailure : public EngineFixture, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(EngineStartFailure, RunsDownAndFailsWithItsMessage)
{
    const StartFailure &failure = GetParam();
    failure.arrange(env);
    if (failure.toolLimit.count() > 0)
        timings.toolLimit = failure.toolLimit;
    allowSlowCoreStart();
    try {
        runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
        FAIL() << "expected a failure";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), failure.message);
    }
    WAIT_EQ(statuses, (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::error}));
    QList<QStringList> calls = steadyLog();
    ASSERT_GE(calls.size(), 1);
    EXPECT_EQ(calls.at(0), (QStringList{"iphlpapi", "GetIpForwardTable2"}));
    EXPECT_EQ(calls.at(1).value(0), "xray");
    EXPECT_EQ(calls.mid(2), failure.calls);
    expectNothingLeft();
    runTask(tunnel->disconnect());
    EXPECT_TRUE(env.tempFiles().isEmpty());
}

const QStringList kAddNodeRoute{"iphlpapi", "CreateIpForwardEntry2", "127.0.0.1/32", "192.168.1.1", "12", "1"};
const QStringList kAddress{"iphlpapi", "CreateUnicastIpAddressEntry", "45", "10.0.85.2/24"};
const QStringList kDns{"iphlpapi", "SetInterfaceDnsSettings", "45", "1.1.1.1"};
const QStringList kMetric{"iphlpapi", "SetIpInterfaceEntry", "45", "metric=1"};
const QStringList kAddLowHalf{"iphlpapi", "CreateIpForwardEntry2", "0.0.0.0/1", "10.0.85.1", "45", "1"};
const QStringList kAddHighHalf{"iphlpapi", "CreateIpForwardEntry2", "128.0.0.0/1", "10.0.85.1", "45", "1"};
const QStringList kDeleteLowHalf{"iphlpapi", "DeleteIpForwardEntry2", "0.0.0.0/1", "10.0.85.1", "45"};
const QStringList kDeleteNodeRoute{"iphlpapi", "DeleteIpForwardEntry2", "127.0.0.1/32", "192.168.1.1", "12"};

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineStartFailure,
    ::testing::Values(
        StartFailure{
            "CoreRefusesItsConfiguration",
            [](StandinEnv &env) { env.failOn("xray", {"run"}, 23, "Failed to start: infra/conf: bad outbound\n"); },
            "xray exited at start: Failed to start: infra/conf: bad outbound",
            {}},
        StartFailure{"BridgeExitsBeforeTheAdapterAppears",
                     [](StandinEnv &env) { env.failOn("tun2socks", {}, 1, "wintun: access denied\n"); },
                     "cannot bring the TUN adapter up: the WinTun adapter did not come up (tun2socks)",
                     {bridgeCall()}},
        StartFailure{"AdapterNeverAppears",
                     [](StandinEnv &env) { env.silentOn("tun2socks", {}); },
                     "cannot bring the TUN adapter up: the WinTun adapter did not come up (tun2socks)",
                     {bridgeCall()}},
        StartFailure{"NoPhysicalGateway",
                     [](StandinEnv &env) { env.setGateway({}); },
                     "cannot bring the TUN adapter up: no physical default gateway for the node routes",
                     {bridgeCall()}},
        StartFailure{
            "WindowsRefusesTheNodeRoute",
            [](StandinEnv &env) {
                env.failOn("iphlpapi", {"CreateIpForwardEntry2", "127.0.0.1/32"}, 5);
            },
            "cannot bring the TUN adapter up: CreateIpForwardEntry2 127.0.0.1/32 via 192.168.1.1 if 12 metric 1 "
            "=> access denied (5)",
            {bridgeCall(), kAddNodeRoute}},
        StartFailure{"WindowsRefusesTheAdapterAddress",
                     [](StandinEnv &env) { env.failOn("iphlpapi", {"CreateUnicastIpAddressEntry"}, 87); },
                     "cannot bring the TUN adapter up: CreateUnicastIpAddressEntry 10.0.85.2 => invalid parameter (87)",
                     {bridgeCall(), kAddNodeRoute, kAddress, kDeleteNodeRoute}},
        StartFailure{"WindowsRefusesTheResolver",
                     [](StandinEnv &env) { env.failOn("iphlpapi", {"SetInterfaceDnsSettings"}, 5); },
                     "cannot bring the TUN adapter up: SetInterfaceDnsSettings 1.1.1.1 => access denied (5)",
                     {bridgeCall(), kAddNodeRoute, kAddress, kDns, kDeleteNodeRoute}},
        StartFailure{"WindowsRefusesTheSecondHalfDefault",
                     [](StandinEnv &env) {
                         env.failOn("iphlpapi", {"CreateIpForwardEntry2", "128.0.0.0/1"}, 87);
                     },
                     "cannot bring the TUN adapter up: CreateIpForwardEntry2 128.0.0.0/1 via 10.0.85.1 if 45 metric 1 "
                     "=> invalid parameter (87)",
                     {bridgeCall(), kAddNodeRoute, kAddress, kDns, kMetric, kAddLowHalf, kAddHighHalf, kDeleteLowHalf,
                      kDeleteNodeRoute}}),
    [](const ::testing::TestParamInfo<StartFailure> &info) { return std::string(info.param.name); });

TEST_F(EngineFixture, CoreRefusalLeavesNoFileAndStartsNoAdapter)
{
    env.failOn("xray", {"run"}, 23, "Failed to start: bad config\n");
    allowSlowCoreStart();
    EXPECT_THROW(runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {})), std::runtime_error);
    EXPECT_TRUE(env.tempFiles().isEmpty()) << env.tempFiles().join(", ").toStdString();
    EXPECT_TRUE(env.liveProcesses(QStringLiteral("tun2socks")).isEmpty());
    runTask(tunnel->disconnect());
    EXPECT_TRUE(env.tempFiles().isEmpty());
}

TEST_F(EngineFixture, NoFreeLocalPortFailsTheStartBeforeTheCoreRuns)
{
    // Every port refused, as on a machine whose ranges are all reserved.
    tunnel->setPortProbe([](quint16, bool) { return std::nullopt; });
    try {
        runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
        FAIL() << "expected a failure";
    } catch (const TunnelFailure &error) {
        EXPECT_EQ(error.kind(), TunnelFailure::Kind::noFreeLocalPorts);
    }
    WAIT_EQ(statuses, (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::error}));
    EXPECT_TRUE(steadyLog().isEmpty());
    expectNothingLeft();
    runTask(tunnel->disconnect());
}

// The filtering platform refuses: the start fails with the kill switch's
// own failure, and none of the refused change holds: no core, no adapter,
// no filter but what held before.
TEST_F(EngineFixture, FilteringPlatformRefusalFailsTheStartWithNothingHalfApplied)
{
    struct Case {
        const char *name;
        bool killSwitch;
        std::function<void(StandinEnv &)> refuse;
    };
    const QList<Case> cases{
        {"engine cannot be opened, kill switch on", true, [](StandinEnv &e) { e.setFilteringUnavailable(true); }},
        {"engine cannot be opened, kill switch off", false, [](StandinEnv &e) { e.setFilteringUnavailable(true); }},
        {"kill switch refused", true, [](StandinEnv &e) { e.refuseFilterChanges({"engageKillSwitch"}); }},
        {"leak guards refused", false, [](StandinEnv &e) { e.refuseFilterChanges({"engageLeakGuards"}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandinEnv fresh;
        fresh.setGateway(QStringLiteral("192.168.1.1"));
        c.refuse(fresh);
        killSwitch = c.killSwitch;
        statuses.clear();
        auto engine = makeTunnel();
        try {
            runTask(engine->connect(link(QStringLiteral("127.0.0.1")), false, {}));
            ADD_FAILURE() << "expected a refusal";
        } catch (const TunnelFailure &error) {
            EXPECT_EQ(error.kind(), TunnelFailure::Kind::firewallRefused);
        }
        WAIT_TRUE(!statuses.isEmpty() && statuses.last() == VpnStatus::error);
        WAIT_TRUE(fresh.liveProcesses(QStringLiteral("xray")).isEmpty());
        EXPECT_TRUE(fresh.liveProcesses(QStringLiteral("tun2socks")).isEmpty());
        EXPECT_TRUE(fresh.routes().isEmpty());
        EXPECT_TRUE(fresh.filtersInForce().isEmpty()) << fresh.filtersInForce().join(", ").toStdString();
        engine.reset();
    }
}

// A kill switch held from the last start stays whole when its renewal for
// the next start is refused.
TEST_F(EngineFixture, ARefusedRenewalLeavesTheHeldKillSwitchWhole)
{
    killSwitch = true;
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    runTask(tunnel->stopKeepingKillSwitch());
    const QStringList held = env.filtersInForce();
    ASSERT_TRUE(env.killSwitchHeld());
    env.refuseFilterChanges({"engageKillSwitch"});
    EXPECT_THROW(runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {})), TunnelFailure);
    WAIT_TRUE(env.liveProcesses(QStringLiteral("xray")).isEmpty());
    EXPECT_EQ(env.filtersInForce(), held);
    env.refuseFilterChanges({"none"});
    runTask(tunnel->disconnect());
    expectNothingLeft();
}

TEST_F(EngineFixture, UnreadableKillSwitchFlagFailsTheStartAndTakesItDown)
{
    tunnel = std::make_unique<DesktopXrayTunnel>(
        []() -> QCoro::Task<std::optional<bool>> {
            throw std::runtime_error("хранилище недоступно");
            co_return std::nullopt;
        },
        config, timings);
    tunnel->onStatus(&listener, [this](VpnStatus status) { statuses << status; });
    try {
        runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
        FAIL() << "expected a failure";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("cannot read the kill switch setting: хранилище недоступно"));
    }
    WAIT_EQ(statuses, (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::error}));
    expectNothingLeft();
    runTask(tunnel->disconnect());
}

TEST_F(EngineFixture, MissingCoreListsTheCandidates)
{
    QTemporaryDir empty;
    config.coreFallbackDir = empty.path();
    tunnel = makeTunnel();
    const QString expected =
        QStringLiteral("xray.exe not found; looked for: %1, %2")
            .arg(QDir(QCoreApplication::applicationDirPath()).filePath("xray"), QDir(empty.path()).filePath("xray"));
    try {
        runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
        FAIL() << "expected a failure";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), expected);
    }
    WAIT_EQ(statuses, QList<VpnStatus>{VpnStatus::connecting});
    EXPECT_THROW(runTask(tunnel->measureDelay(link(QStringLiteral("127.0.0.1")))), std::runtime_error);
    runTask(tunnel->disconnect());
}

TEST_F(EngineFixture, PermissionNeedsAdministratorRightsAndRunsNothing)
{
    EXPECT_TRUE(runTask(tunnel->requestPermission()));
    tunnel->setElevationCheck([] { return false; });
    try {
        runTask(tunnel->requestPermission());
        FAIL() << "expected a refusal";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), notElevatedCode);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(env.log().isEmpty());
    EXPECT_TRUE(statuses.isEmpty());
}

TEST_F(EngineFixture, KillSwitchFollowsTheSetting)
{
    runTask(tunnel->applyKillSwitch(true));
    EXPECT_TRUE(env.log().isEmpty());

    // Nothing engaged: whatever of ours holds goes, and nothing else.
    runTask(tunnel->applyKillSwitch(false));
    EXPECT_EQ(env.log(), (QList<QStringList>{{"wfp", "liftKillSwitch"}}));

    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    env.clearLog();
    runTask(tunnel->applyKillSwitch(true));
    EXPECT_EQ(steadyLog(), killSwitchEngageCalls());
    EXPECT_TRUE(env.killSwitchHeld());
    EXPECT_TRUE(env.leakGuardsHeld());
    runTask(tunnel->applyKillSwitch(false));
    EXPECT_FALSE(env.killSwitchHeld());
    EXPECT_TRUE(env.leakGuardsHeld());
    runTask(tunnel->disconnect());
    expectNothingLeft();
}

TEST_F(EngineFixture, ConfigurationsPlantedByAnotherAccountAreNeitherReadNorWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the planted files come from a second account (nobody); skipped as a normal user";
    // A temporary folder every account can write, as the user's is for the
    // user's unelevated programs.
    ASSERT_EQ(::chmod(QFile::encodeName(env.tempDir()).constData(), 01777), 0);
    const QByteArray planted = R"({"inbounds":[{"tag":"planted","listen":"127.0.0.1","port":1,"protocol":"socks"}],)"
                               R"("outbounds":[{"protocol":"freedom"}]})";
    ASSERT_TRUE(runAsAnotherAccount(
        env.tempDir(), QStringLiteral("umask 0; printf '%s' '%1' > qrion_xray.json").arg(QString::fromUtf8(planted))));
    const QFileInfo before(QDir(env.tempDir()).filePath(QStringLiteral("qrion_xray.json")));
    ASSERT_NE(before.ownerId(), 0U);

    env.mapHost(QStringLiteral("probe.test:80"), QStringLiteral("127.0.0.1:%1").arg(http.serverPort()));
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    const QByteArray running = env.runningConfig();
    EXPECT_TRUE(running.contains("\"address\":\"127.0.0.1\"")) << running.toStdString();
    EXPECT_FALSE(running.contains("planted")) << running.toStdString();
    EXPECT_GT(runTask(tunnel->measureDelay(link(QStringLiteral("127.0.0.1")))), 0);
    runTask(tunnel->disconnect());

    // The planted file is still the other account's, as it wrote it, and
    // nothing else of ours is in the folder.
    EXPECT_EQ(env.tempFiles(), QStringList{"qrion_xray.json"});
    QFile after(before.filePath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), planted);
    EXPECT_EQ(QFileInfo(after).ownerId(), before.ownerId());
    expectNothingLeft();
}

TEST_F(EngineFixture, MeasureDelayThroughTheCore)
{
    env.mapHost(QStringLiteral("probe.test:80"), QStringLiteral("127.0.0.1:%1").arg(http.serverPort()));
    const int delay = runTask(tunnel->measureDelay(link(QStringLiteral("127.0.0.1"))));
    EXPECT_GT(delay, 0);
    EXPECT_EQ(http.requests, 1);
    WAIT_TRUE(env.liveProcesses(QStringLiteral("xray")).isEmpty());
    EXPECT_TRUE(env.tempFiles().isEmpty());
    const QStringList call = env.log().value(0);
    EXPECT_EQ(call, (QStringList{"xray", "run", "-c", "stdin:"}));
}

TEST_F(EngineFixture, MeasureDelayOfADeadNodeOrAShadowsocksLink)
{
    EXPECT_EQ(runTask(tunnel->measureDelay(QStringLiteral("ss://YWVzLTEyOC1nY206cGFzcw@127.0.0.1:8388#ss"))), -1);
    EXPECT_TRUE(env.log().isEmpty());

    quint16 deadPort = 0;
    {
        NodeServer gone;
        deadPort = gone.serverPort();
    }
    const QString dead =
        QStringLiteral("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:%1?encryption=none&security=none#Dead")
            .arg(deadPort);
    EXPECT_EQ(runTask(tunnel->measureDelay(dead)), -1);
    WAIT_TRUE(env.liveProcesses(QStringLiteral("xray")).isEmpty());
    EXPECT_TRUE(env.tempFiles().isEmpty());
}

TEST_F(EngineFixture, MeasureDelayOfACoreThatNeverListens)
{
    env.silentOn("xray", {"run"});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runTask(tunnel->measureDelay(link(QStringLiteral("127.0.0.1")))), -1);
    EXPECT_GE(clock.elapsed(), fastTimings().portWait.count());
    WAIT_TRUE(env.liveProcesses(QStringLiteral("xray")).isEmpty());
    EXPECT_TRUE(env.tempFiles().isEmpty());
}

TEST_F(EngineFixture, AStopThatKeepsTheKillSwitchLeavesItHoldingUntilDisconnect)
{
    killSwitch = true;
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    WAIT_EQ(statuses.size(), 2);
    statuses.clear();

    runTask(tunnel->stopKeepingKillSwitch());
    WAIT_EQ(statuses.mid(statuses.size() - 2), (QList<VpnStatus>{VpnStatus::disconnecting, VpnStatus::disconnected}));
    WAIT_TRUE(env.liveProcesses(QStringLiteral("xray")).isEmpty());
    EXPECT_TRUE(env.routes().isEmpty());
    EXPECT_TRUE(env.killSwitchHeld());
    EXPECT_TRUE(env.leakGuardsHeld());

    runTask(tunnel->disconnect());
    expectNothingLeft();
}
