#include "engine_fixture.h"

#include "windows/desktop_dns_guard.h"
#include "windows/desktop_ipv6_guard.h"
#include "windows/desktop_kill_switch.h"
#include "windows/desktop_tun.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include "wait_for.h"

#include <csignal>

using namespace qrion;

namespace {

QCoro::Task<std::optional<bool>> answer(std::optional<bool> value)
{
    co_return value;
}

QStringList netsh(const QStringList &args)
{
    return QStringList{"netsh"} + args;
}

} // namespace

TunnelTimings EngineFixture::fastTimings()
{
    TunnelTimings timings;
    timings.adapterWait = std::chrono::milliseconds(2000);
    timings.adapterPoll = std::chrono::milliseconds(50);
    timings.statsPeriod = std::chrono::milliseconds(300);
    timings.portWait = std::chrono::milliseconds(1500);
    timings.probeLimit = std::chrono::milliseconds(3000);
    timings.toolLimit = std::chrono::milliseconds(10000);
    return timings;
}

void EngineFixture::SetUp()
{
    env.setGateway(QStringLiteral("192.168.1.1"));
    config = AppConfig::defaults();
    config.coreFallbackDir = StandinEnv::standinsDir();
    config.probeHost = QStringLiteral("probe.test");
    tunnel = makeTunnel();
}

void EngineFixture::TearDown()
{
    tunnel.reset();
}

void EngineFixture::allowSlowCoreStart()
{
    timings.coreStartCheck = std::chrono::milliseconds(3000);
    tunnel = makeTunnel();
}

std::unique_ptr<DesktopXrayTunnel> EngineFixture::makeTunnel()
{
    auto made = std::make_unique<DesktopXrayTunnel>([this] { return answer(killSwitch); }, config, timings);
    made->onStatus(&listener, [this](VpnStatus status) { statuses << status; });
    made->onStats(&listener, [this](const VpnStats &sample) { stats << sample; });
    return made;
}

QString EngineFixture::link(const QString &host) const
{
    return QStringLiteral("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@%1:%2?encryption=none&security=none&type=tcp#Test")
        .arg(host)
        .arg(node.serverPort());
}

QList<QStringList> EngineFixture::steadyLog() const
{
    QList<QStringList> calls;
    for (const QStringList &call : env.log()) {
        if (call.value(0) == QLatin1String("powershell")
            || (call.value(0) == QLatin1String("xray") && call.value(1) == QLatin1String("api")))
            continue;
        if (call.value(0) == QLatin1String("netsh") && call.value(3) == QLatin1String("show"))
            continue;
        calls << call;
    }
    return calls;
}

void expectNothingLeftIn(const StandinEnv &env)
{
    WAIT_TRUE(env.liveProcesses(QStringLiteral("xray")).isEmpty());
    WAIT_TRUE(env.liveProcesses(QStringLiteral("tun2socks")).isEmpty());
    EXPECT_TRUE(env.routes().isEmpty()) << QJsonDocument(env.routes()).toJson().toStdString();
    EXPECT_TRUE(env.firewallRuleNames().isEmpty()) << env.firewallRuleNames().join(", ").toStdString();
}

QStringList bridgeCall()
{
    return {"tun2socks", "-device", "tun://wintun?guid={5E8CD153-89AB-4759-8B16-E6BA7AC2DA3B}", "-proxy", "socks5://USER:PASSWORD@127.0.0.1:10808", "-mtu", "1400", "-loglevel", "info"};
}

QList<QStringList> killSwitchEngageCalls(const QStringList &nodeAddresses)
{
    QList<QStringList> calls{netsh(DesktopKillSwitch::policyQuery())};
    for (const QStringList &command : DesktopKillSwitch::engageCommands(nodeAddresses, kWindowsDefaultPolicies))
        calls << netsh(command);
    return calls;
}

QList<QStringList> startCalls(const QStringList &nodeAddresses, bool killSwitch)
{
    QList<QStringList> calls;
    if (killSwitch)
        calls << killSwitchEngageCalls(nodeAddresses);
    calls << QStringList{"xray", "run", "-c", "stdin:"};
    calls << bridgeCall();
    for (const QString &address : nodeAddresses)
        calls << QStringList{"route", "add", address, "mask", "255.255.255.255", "192.168.1.1", "metric", "1", "if", "12"};
    calls << netsh({"interface", "ipv4", "set", "address", "name=wintun", "source=static", "address=10.0.85.2",
                    "mask=255.255.255.0"});
    calls << netsh({"interface", "ipv4", "set", "dnsservers", "name=wintun", "source=static", "address=1.1.1.1",
                    "register=none", "validate=no"});
    calls << netsh({"interface", "ipv4", "set", "interface", "45", "metric=1"});
    calls << QStringList{"route", "add", "0.0.0.0", "mask", "128.0.0.0", "10.0.85.1", "metric", "1", "if", "45"};
    calls << QStringList{"route", "add", "128.0.0.0", "mask", "128.0.0.0", "10.0.85.1", "metric", "1", "if", "45"};
    for (const QStringList &command : DesktopIpv6Guard::engageCommands(nodeAddresses) + DesktopDnsGuard::engageCommands())
        calls << netsh(command);
    return calls;
}

QList<QStringList> stopCalls(const QStringList &nodeAddresses, bool killSwitchEngaged)
{
    QList<QStringList> calls;
    if (killSwitchEngaged) {
        for (const QStringList &command : DesktopKillSwitch::disengageCommands(kWindowsDefaultPolicies))
            calls << netsh(command);
    }
    calls << routeTeardownCalls(nodeAddresses);
    calls << netsh(DesktopIpv6Guard::disengageCommand());
    calls << netsh(DesktopDnsGuard::disengageCommand());
    return calls;
}

QList<QStringList> routeTeardownCalls(const QStringList &nodeAddresses)
{
    QList<QStringList> calls;
    calls << QStringList{"route", "delete", "0.0.0.0", "mask", "128.0.0.0"};
    calls << QStringList{"route", "delete", "128.0.0.0", "mask", "128.0.0.0"};
    for (const QString &address : nodeAddresses)
        calls << QStringList{"route", "delete", address};
    return calls;
}

void connectWithToolAndKillIt(const StandinEnv &env, const QString &link, bool killSwitch)
{
    QTemporaryDir settings;
    QFile file(settings.filePath(QStringLiteral("settings.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"core_fallback_dir", StandinEnv::standinsDir()}}).toJson());
    file.close();
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QRION_CONFIG"), file.fileName());
    tool.setProcessEnvironment(environment);
    QStringList args{QStringLiteral("tunnel")};
    if (killSwitch)
        args << QStringLiteral("--kill-switch");
    args << link;
    tool.start(QStringLiteral(QRION_CLI_PATH), args);
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += tool.readAllStandardOutput();
            return output.contains("status connected") || tool.state() == QProcess::NotRunning;
        },
        15000));
    ASSERT_EQ(tool.state(), QProcess::Running) << tool.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(tool.processId()), SIGKILL);
    tool.waitForFinished(5000);
    // Its core and bridge end with it, as a job object ends them on Windows.
    WAIT_TRUE(env.liveProcesses(QStringLiteral("xray")).isEmpty());
    WAIT_TRUE(env.liveProcesses(QStringLiteral("tun2socks")).isEmpty());
}
