#include "engine_fixture.h"

#include "scoped_app_config.h"
#include "windows_network_model.h"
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

QStringList filters(const char *operation)
{
    return {QStringLiteral("wfp"), QString::fromLatin1(operation)};
}

QStringList api(const QStringList &args)
{
    return QStringList{"iphlpapi"} + args;
}

// The system resolver as Windows runs it: the DNS client service, not the
// program asking, sends the query to the adapters' resolvers, so the
// filters judge the service's query.
QCoro::Task<QString> systemLookup(QString stateDir, QHash<QString, QString> names, QString name)
{
    const WindowsNetworkModel model(WindowsMachine::load(stateDir));
    co_return model.nameQueryReaches().isEmpty() ? QString() : names.value(name);
}

const QStringList kHalves{"0.0.0.0/1", "128.0.0.0/1"};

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
    config.dohServices = qrion::testing::ScopedAppConfig::closedServices().dohServices;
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
    made->setSystemNameLookup([this](QString name) { return systemLookup(env.stateDir(), systemNames, name); });
    made->onStatus(&listener, [this](VpnStatus status) { statuses << status; });
    made->onStats(&listener, [this](const VpnStats &sample) { stats << sample; });
    return made;
}

QString EngineFixture::link(const QString &host) const
{
    return QStringLiteral(
               "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@%1:%2?encryption=none&security=none&type=tcp#Test")
        .arg(host)
        .arg(node.serverPort());
}

QList<QStringList> EngineFixture::steadyLog() const
{
    QList<QStringList> calls;
    for (const QStringList &call : env.log()) {
        if ((call.value(0) == QLatin1String("xray") && call.value(1) == QLatin1String("api"))
            || (call.value(0) == QLatin1String("iphlpapi")
                && call.value(1) == QLatin1String("ConvertInterfaceAliasToLuid")))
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
    EXPECT_TRUE(env.filtersInForce().isEmpty()) << env.filtersInForce().join(", ").toStdString();
}

QStringList bridgeCall()
{
    return {"tun2socks",
            "-device",
            "tun://wintun?guid={5E8CD153-89AB-4759-8B16-E6BA7AC2DA3B}",
            "-proxy",
            "socks5://USER:PASSWORD@127.0.0.1:10808",
            "-mtu",
            "1400",
            "-loglevel",
            "info"};
}

QList<QStringList> killSwitchEngageCalls()
{
    return {filters("engageKillSwitch")};
}

QList<QStringList> startCalls(const QStringList &nodeAddresses, bool killSwitch)
{
    QList<QStringList> calls;
    if (killSwitch)
        calls << killSwitchEngageCalls();
    calls << api({"GetIpForwardTable2"});
    calls << QStringList{"xray", "run", "-c", "stdin:"};
    calls << bridgeCall();
    for (const QString &address : nodeAddresses)
        calls << api({"CreateIpForwardEntry2", address + "/32", "192.168.1.1", "12", "1"});
    calls << api({"CreateUnicastIpAddressEntry", "45", "10.0.85.2/24"});
    calls << api({"SetInterfaceDnsSettings", "45", "1.1.1.1"});
    calls << api({"SetIpInterfaceEntry", "45", "metric=1"});
    for (const QString &half : kHalves)
        calls << api({"CreateIpForwardEntry2", half, "10.0.85.1", "45", "1"});
    calls << filters("engageLeakGuards");
    // The held kill switch takes in the tunnel's interface.
    if (killSwitch)
        calls << killSwitchEngageCalls();
    return calls;
}

QList<QStringList> stopCalls(const QStringList &nodeAddresses, bool killSwitchEngaged)
{
    QList<QStringList> calls;
    if (killSwitchEngaged)
        calls << filters("liftKillSwitch");
    calls << routeTeardownCalls(nodeAddresses);
    calls << filters("liftLeakGuards");
    return calls;
}

QList<QStringList> routeTeardownCalls(const QStringList &nodeAddresses)
{
    // Exactly the routes added, the last first.
    QList<QStringList> calls;
    calls << api({"DeleteIpForwardEntry2", "128.0.0.0/1", "10.0.85.1", "45"});
    calls << api({"DeleteIpForwardEntry2", "0.0.0.0/1", "10.0.85.1", "45"});
    for (auto address = nodeAddresses.rbegin(); address != nodeAddresses.rend(); ++address)
        calls << api({"DeleteIpForwardEntry2", *address + "/32", "192.168.1.1", "12"});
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
