#include "engine_fixture.h"

#include "controller_harness.h"
#include "fake_backend.h"
#include "run_task.h"
#include "scoped_app_config.h"

#include "storage/memory_storage.h"
#include "windows/vpn_tunnel_factory.h"
#include "state/power_rule.h"
#include "state/vpn_controller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <signal.h>

using namespace qrion;
using namespace std::chrono_literals;
using qrion::testing::FakeBackend;
using qrion::testing::runTask;
using qrion::testing::ScopedAppConfig;
using qrion::testing::TestReply;
using qrion::testing::TestRequest;
using qrion::testing::waitForBackgroundWork;

namespace {

// Real processes under the sanitizers start slowly: the confirmation gets
// room, while pauses stay short and the stable period and exit checks stay
// out of the way.
Timings endToEndTimings()
{
    Timings t;
    t.confirmation = 15s;
    t.confirmationRepeat = 200ms;
    t.failoverPause = 100ms;
    t.stableConnection = 10min;
    t.exitFirstCheck = 10min;
    t.exitCheckPeriod = 10min;
    t.telemetryInterval = 10min;
    t.registration = 10s;
    return t;
}

bool waitFor(const std::function<bool()> &condition, int ms = 20'000)
{
    return QTest::qWaitFor(condition, ms);
}

// The engine as the application makes it, with the removal of an earlier
// run's leftovers started at once (the application starts it once its
// window is up): until then the engine does nothing else.
std::unique_ptr<DesktopXrayTunnel> startedTunnel()
{
    std::unique_ptr<DesktopXrayTunnel> tunnel = createVpnTunnel();
    QCoro::connect(tunnel->removeLeftoverRules(), tunnel.get(), [] {});
    return tunnel;
}

qint64 corePid(const StandinEnv &env)
{
    const QList<QJsonObject> cores = env.liveProcesses(QStringLiteral("xray"));
    return cores.size() == 1 ? cores.first().value("pid").toInteger() : 0;
}

// The whole product below the screens: the controller over the production
// engine (stand-in programs in place of the core, bridge and system tools),
// the fake backend over real TLS, and in-memory settings.
class ControllerEndToEnd : public ::testing::Test {
protected:
    ControllerEndToEnd()
    {
        env.setGateway(QStringLiteral("192.168.1.1"));
        backend.subscriptionLines = {
            QStringLiteral("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:%1?encryption=none&security=none"
                           "&type=tcp#%F0%9F%87%A9%F0%9F%87%AA%20Germany")
                .arg(vlessNode.serverPort()),
            QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:%1#Spare").arg(ssNode.serverPort()),
        };
        backend.subscriptionExpire = QDateTime::currentSecsSinceEpoch() + 30 * 86400;
        SecureStorage::setShared(storage);
        controller = std::make_unique<VpnController>(startedTunnel(), endToEndTimings());
    }

    ~ControllerEndToEnd() override
    {
        controller->dispose();
        waitForBackgroundWork(*controller);
        controller.reset();
        SecureStorage::setShared(nullptr);
    }

    static AppConfig settingsFor(const FakeBackend &backend)
    {
        AppConfig config = backend.settings();
        config.coreFallbackDir = StandinEnv::standinsDir();
        // Exit tracking and telemetry are covered elsewhere; here they must
        // not reach out.
        config.ipEchoUrls = {QStringLiteral("https://127.0.0.1:9/"), QStringLiteral("https://127.0.0.1:9/")};
        config.connectivityCheckUrl = backend.server().url(QStringLiteral("/generate_204"));
        return config;
    }

    StandinEnv env;
    NodeServer vlessNode;
    NodeServer ssNode;
    FakeBackend backend;
    ScopedAppConfig settings{settingsFor(backend)};
    std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
    std::unique_ptr<VpnController> controller;
    QHash<QString, QString> &stored = storage->values;
};

} // namespace

TEST_F(ControllerEndToEnd, FirstStartToFailoverToCleanDisconnect)
{
    // First start: the promo waits, nothing goes out yet.
    runTask(controller->init());
    EXPECT_FALSE(controller->loading());
    EXPECT_FALSE(controller->onboardingSeen());
    EXPECT_TRUE(backend.server().requests().isEmpty());

    // Accepting the promo registers, fetches the subscription and caches it.
    runTask(controller->markOnboardingSeen());
    ASSERT_FALSE(controller->error()) << controller->error().value_or("").toStdString();
    ASSERT_TRUE(backend.accountByToken(stored.value("account_token")));
    EXPECT_TRUE(controller->subscriptionActive());
    ASSERT_EQ(controller->links().size(), 1);
    EXPECT_EQ(controller->balancerOnlyLinks().size(), 1);
    EXPECT_EQ(stored.value("cached_links"), backend.subscriptionLines.join('\n'));

    // One VLESS node and one Shadowsocks line: the balanced configuration.
    runTask(controller->session()->connect());
    ASSERT_EQ(controller->session()->status(), VpnStatus::connected) << controller->error().value_or("").toStdString();
    const QByteArray written = env.runningConfig();
    EXPECT_TRUE(written.contains("\"shadowsocks\"")) << written.toStdString();
    EXPECT_TRUE(written.contains("\"balancers\"")) << written.toStdString();
    const qint64 firstCore = corePid(env);
    ASSERT_NE(firstCore, 0);

    // The core dies on its own: failover brings the tunnel back with a new one.
    ::kill(static_cast<pid_t>(firstCore), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return controller->session()->status() != VpnStatus::connected; }));
    ASSERT_TRUE(waitFor([&] {
        const qint64 pid = corePid(env);
        return controller->session()->status() == VpnStatus::connected && pid != 0 && pid != firstCore;
    })) << "status "
        << int(controller->session()->status()) << ", error " << controller->error().value_or("").toStdString();
    EXPECT_FALSE(controller->error());

    // The user's stop leaves no process, route or rule behind.
    runTask(controller->session()->disconnect());
    EXPECT_TRUE(waitFor([&] { return controller->session()->status() == VpnStatus::disconnected; }));
    expectNothingLeftIn(env);
    EXPECT_EQ(env.liveProcesses(QStringLiteral("xray")).size(), 0);
    EXPECT_TRUE(env.tempFiles().isEmpty()) << env.tempFiles().join(", ").toStdString();
}

namespace {

// Health checks a few times a second; the failover pause leaves a test room
// to bring a node back while it waits.
Timings healthTimings()
{
    Timings t = endToEndTimings();
    t.healthPeriod = 300ms;
    t.healthStall = 300ms;
    t.healthRetryPause = 100ms;
    t.networkSettle = 50ms;
    t.resumeSettle = 100ms;
    t.failoverPause = 1s;
    t.retryPauseFirst = 300ms;
    t.retryPauseMax = 1s;
    return t;
}

QString vlessLine(quint16 port, const QString &name)
{
    return QStringLiteral("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:%1?encryption=none&security=none"
                          "&type=tcp#%2")
        .arg(port)
        .arg(name);
}

// Two VLESS nodes and a connectivity check behind the fake backend's TLS.
class TunnelHealthEndToEnd : public ControllerEndToEnd {
protected:
    TunnelHealthEndToEnd()
    {
        backend.subscriptionLines = {vlessLine(vlessNode.serverPort(), QStringLiteral("Germany")),
                                     vlessLine(secondNode.serverPort(), QStringLiteral("Netherlands"))};
        backend.server().route("GET", "/generate_204", [](const TestRequest &) { return TestReply::text({}, 204); });
        controller = std::make_unique<VpnController>(startedTunnel(), healthTimings());
        QObject::connect(controller.get(), &VpnController::notice, controller.get(),
                         [this](ConnectionNotice, const QString &text) { notices << text; });
    }

    void subscribe()
    {
        runTask(controller->init());
        runTask(controller->markOnboardingSeen());
        ASSERT_EQ(controller->links().size(), 2);
    }

    void connectNow()
    {
        runTask(controller->session()->connect());
        ASSERT_EQ(controller->session()->status(), VpnStatus::connected)
            << controller->error().value_or("").toStdString();
    }

    NodeServer secondNode;
    QStringList notices;
};

} // namespace

TEST_F(TunnelHealthEndToEnd, ChosenNodeThatStopsAnsweringEndsInErrorAndLeavesNothing)
{
    subscribe();
    controller->session()->select(controller->links().first());
    connectNow();
    QSignalSpy checks(&controller->session()->health(), &TunnelHealthMonitor::checked);
    ASSERT_TRUE(waitFor([&] { return !checks.isEmpty(); }));
    EXPECT_TRUE(checks.first().first().toBool());

    QElapsedTimer sinceOff;
    sinceOff.start();
    vlessNode.close();
    ASSERT_TRUE(waitFor([&] { return controller->session()->status() == VpnStatus::error; }, 45'000));
    std::printf("node off to error shown: %lld ms\n", static_cast<long long>(sinceOff.elapsed()));
    const QString text = QStringLiteral("Сервер перестал отвечать. Выбери другую локацию и подключись снова.");
    EXPECT_EQ(controller->error().value_or(""), text);
    EXPECT_EQ(notices, QStringList{text});
    // Three failed checks in a row came first.
    ASSERT_GE(checks.size(), 4);
    for (qsizetype i = checks.size() - 3; i < checks.size(); ++i)
        EXPECT_FALSE(checks.at(i).first().toBool());

    expectNothingLeftIn(env);
    EXPECT_TRUE(env.tempFiles().isEmpty()) << env.tempFiles().join(", ").toStdString();
    EXPECT_FALSE(controller->session()->health().watching());
    // The other node was not tried: the choice was the user's.
    EXPECT_EQ(controller->session()->selected()->uri(), controller->links().first().uri());
}

TEST_F(TunnelHealthEndToEnd, AutomaticModeSwitchesPastTheDeadNode)
{
    subscribe();
    connectNow();
    ASSERT_TRUE(env.runningConfig().contains("\"balancers\""));
    const quint16 firstPort = vlessNode.serverPort();
    const quint16 secondPort = secondNode.serverPort();
    const auto portEntry = [](quint16 port) { return "\"port\":" + QByteArray::number(port); };
    ASSERT_TRUE(env.runningConfig().contains(portEntry(firstPort)));

    // Both nodes go quiet; the second comes back while failover waits.
    QElapsedTimer sinceOff;
    sinceOff.start();
    vlessNode.close();
    secondNode.close();
    ASSERT_TRUE(waitFor(
        [&] { return controller->error() == QStringLiteral("Сервер перестал отвечать — переключаемся"); }, 45'000))
        << "status " << int(controller->session()->status());
    EXPECT_EQ(controller->session()->status(), VpnStatus::connecting);
    ASSERT_TRUE(secondNode.listen(QHostAddress::LocalHost, secondPort));

    ASSERT_TRUE(waitFor([&] { return controller->session()->status() == VpnStatus::connected; }))
        << "status " << int(controller->session()->status()) << ", error "
        << controller->error().value_or("").toStdString();
    std::printf("node off to connected elsewhere: %lld ms\n", static_cast<long long>(sinceOff.elapsed()));
    EXPECT_FALSE(controller->error());
    // The round that found both dead did not start them again; the client
    // said it keeps trying, and the next round found the one back.
    EXPECT_EQ(notices, QStringList{"Ни один сервер не отвечает — продолжаем попытки подключиться."})
        << notices.join(" | ").toStdString();
    // Only the node that answers is in the new configuration.
    const QByteArray config = env.runningConfig();
    EXPECT_TRUE(config.contains(portEntry(secondPort))) << config.toStdString();
    EXPECT_FALSE(config.contains(portEntry(firstPort))) << config.toStdString();

    // And traffic gets through it.
    QSignalSpy checks(&controller->session()->health(), &TunnelHealthMonitor::checked);
    ASSERT_TRUE(waitFor([&] { return !checks.isEmpty(); }));
    EXPECT_TRUE(checks.first().first().toBool());

    runTask(controller->session()->disconnect());
    expectNothingLeftIn(env);
}

// The kill switch on and every node off: the client keeps trying and keeps
// traffic blocked meanwhile. One press of the power button ends it within
// seconds, with nothing of ours left, and nothing starts again.
TEST_F(TunnelHealthEndToEnd, WithTheKillSwitchOnOnePressStopsTheRetriesAndLeavesNoRule)
{
    subscribe();
    stored.insert("kill_switch", "1");
    connectNow();
    ASSERT_TRUE(env.killSwitchHeld());
    ConnectionSession &session = *controller->session();

    vlessNode.close();
    secondNode.close();
    ASSERT_TRUE(waitFor(
        [&] { return controller->problem() && controller->problem()->kind() == Problem::Kind::retryingBlocked; },
        45'000))
        << "status " << int(session.status()) << ", error " << controller->error().value_or("").toStdString();
    EXPECT_EQ(session.status(), VpnStatus::connecting);
    EXPECT_TRUE(session.trafficBlocked());
    EXPECT_TRUE(env.killSwitchHeld()) << "the block holds while it retries";

    ASSERT_EQ(PowerRule::actionFor(session.phase(), session.trafficBlocked()), PowerRule::Action::disconnect);
    QElapsedTimer sincePress;
    sincePress.start();
    controller->launch(session.disconnect());
    ASSERT_TRUE(waitFor([&] { return session.phase() == SessionPhase::Phase::idle; }, 10'000))
        << "status " << int(session.status());
    std::printf("press during the retries to Отключено: %lld ms\n", static_cast<long long>(sincePress.elapsed()));
    EXPECT_FALSE(controller->error()) << controller->error().value_or("").toStdString();
    EXPECT_FALSE(session.trafficBlocked());
    expectNothingLeftIn(env);

    // No round of the ended loop starts anything later.
    QTest::qWait(int(controller->timings().retryPauseMax.count()) * 2);
    EXPECT_EQ(session.phase(), SessionPhase::Phase::idle);
    EXPECT_TRUE(env.liveProcesses(QStringLiteral("xray")).isEmpty());
    EXPECT_TRUE(env.filtersInForce().isEmpty()) << env.filtersInForce().join(", ").toStdString();
}

TEST_F(TunnelHealthEndToEnd, NetworkChangeRepinsRoutesAndAWakeChecksOnceTheNetworkHadTime)
{
    Timings slow = healthTimings();
    slow.healthPeriod = 10min;
    slow.healthStall = 10min;
    controller = std::make_unique<VpnController>(startedTunnel(), slow);
    subscribe();
    controller->session()->select(controller->links().first());
    connectNow();
    QSignalSpy checks(&controller->session()->health(), &TunnelHealthMonitor::checked);

    // A wake from sleep: one look, once the network has had time to return.
    Q_EMIT controller->session()->resumeWatcher().resumed();
    ASSERT_TRUE(waitFor([&] { return checks.size() == 1; }));
    EXPECT_TRUE(checks.first().first().toBool());

    // A burst of changes on a new network: the node route moves once, then
    // one look.
    env.setGateway(QStringLiteral("10.20.0.1"));
    env.clearLog();
    for (int i = 0; i < 5; ++i)
        Q_EMIT controller->session()->networkWatcher().changed();
    ASSERT_TRUE(waitFor([&] { return checks.size() == 2; }));
    QList<QStringList> routeCalls;
    for (const QStringList &call : env.log()) {
        if (call.value(1).endsWith(QLatin1String("IpForwardEntry2")))
            routeCalls << call;
    }
    const QList<QStringList> expected{
        {"iphlpapi", "DeleteIpForwardEntry2", "127.0.0.1/32", "192.168.1.1", "12"},
        {"iphlpapi", "CreateIpForwardEntry2", "127.0.0.1/32", "10.20.0.1", "12", "1"},
    };
    EXPECT_EQ(routeCalls, expected);
    EXPECT_TRUE(checks.last().first().toBool());
    EXPECT_EQ(controller->session()->status(), VpnStatus::connected);

    // While disconnected neither event does anything.
    runTask(controller->session()->disconnect());
    env.clearLog();
    Q_EMIT controller->session()->resumeWatcher().resumed();
    Q_EMIT controller->session()->networkWatcher().changed();
    QTest::qWait(200);
    EXPECT_EQ(checks.size(), 2);
    EXPECT_TRUE(env.log().isEmpty());
    expectNothingLeftIn(env);
}

TEST_F(TunnelHealthEndToEnd, AStallingNodeIsLeftForOneThatCarries)
{
    // Two nodes that carry the connections themselves, each on its own
    // address so the exit echo can name the one in use.
    RelayNode first(QStringLiteral("127.0.0.2"));
    RelayNode second(QStringLiteral("127.0.0.3"));
    env.relayThrough(first.endpoint());
    env.relayThrough(second.endpoint());
    const auto line = [](const RelayNode &node, const QString &name) {
        return QStringLiteral("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@%1?encryption=none&security=none"
                              "&type=tcp#%2")
            .arg(node.endpoint(), name);
    };
    backend.subscriptionLines = {line(first, QStringLiteral("Germany")), line(second, QStringLiteral("Netherlands"))};
    backend.server().route("GET", "/ip", [](const TestRequest &) { return TestReply::text("127.0.0.2\n"); });
    HttpTestServer site;
    AppConfig config = settingsFor(backend);
    config.ipEchoUrls = {backend.server().url(QStringLiteral("/ip")), backend.server().url(QStringLiteral("/ip"))};
    config.throughputProbeUrl = QStringLiteral("http://127.0.0.1:%1/bytes/131072").arg(site.serverPort());
    ScopedAppConfig probing(config);
    // No regular checks: their answers would count as bytes coming back.
    Timings timings = healthTimings();
    timings.healthPeriod = 10min;
    controller = std::make_unique<VpnController>(startedTunnel(), timings);
    QObject::connect(controller.get(), &VpnController::notice, controller.get(),
                     [this](ConnectionNotice, const QString &text) { notices << text; });
    subscribe();
    connectNow();
    const auto portEntry = [](const RelayNode &node) { return "\"port\":" + QByteArray::number(node.serverPort()); };
    ASSERT_TRUE(env.runningConfig().contains(portEntry(first)));

    // The node starts stalling: a page load gets its first kilobytes, then
    // nothing, while the browser goes on sending.
    first.freezeAfter = 16 * 1024;
    QElapsedTimer sinceStall;
    sinceStall.start();
    QTcpSocket page;
    page.connectToHost(QHostAddress::LocalHost, env.tunnelSocksPort());
    ASSERT_TRUE(page.waitForConnected(5000));
    page.write(socksGreeting(env.tunnelProxyAccount()));
    QByteArray connectRequest("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    connectRequest += static_cast<char>(site.serverPort() >> 8);
    connectRequest += static_cast<char>(site.serverPort() & 0xff);
    page.write(connectRequest);
    page.write("GET /bytes/100000 HTTP/1.1\r\nHost: site\r\n\r\n");
    QTimer more;
    QObject::connect(&more, &QTimer::timeout, &page, [&page] {
        page.write("GET /bytes/100000 HTTP/1.1\r\nHost: site\r\n\r\n");
        page.readAll();
    });
    more.start(200);

    ASSERT_TRUE(waitFor(
        [&] {
            return controller->session()->status() == VpnStatus::connected
                && !env.runningConfig().contains(portEntry(first));
        },
        45'000))
        << "status " << int(controller->session()->status()) << ", error "
        << controller->error().value_or("").toStdString();
    std::printf("stall to connected elsewhere: %lld ms\n", static_cast<long long>(sinceStall.elapsed()));
    more.stop();
    EXPECT_TRUE(env.runningConfig().contains(portEntry(second)));
    EXPECT_FALSE(controller->error());
    EXPECT_TRUE(notices.isEmpty()) << notices.join(" | ").toStdString();
    // And a larger download gets through now.
    const QByteArray body =
        runTask(socksFetch(env.tunnelSocksPort(), QStringLiteral("127.0.0.1"), site.serverPort(),
                           "GET /bytes/131072 HTTP/1.1\r\nHost: site\r\n\r\n", env.tunnelProxyAccount()));
    EXPECT_TRUE(body.endsWith(QByteArray(131072, 'x'))) << body.size();

    runTask(controller->session()->disconnect());
    expectNothingLeftIn(env);
}

namespace {

struct StartupCase {
    const char *name;
    bool autoConnect;
    // A link that switches the tunnel on arrives with the start, before the
    // window is up.
    bool toggleLinkAtOnce;
};

QCoro::Task<> handleLink(VpnController &controller, QString text)
{
    co_await controller.handleDeepLink(std::move(text));
}

// A call by which a start changes the machine or runs the tunnel.
bool startsSomething(const QStringList &call)
{
    const QString &program = call.first();
    if (program == QLatin1String("xray") || program == QLatin1String("tun2socks"))
        return true;
    if (program == QLatin1String("iphlpapi"))
        return call.value(1).startsWith(QLatin1String("Create"));
    return program == QLatin1String("wfp") && call.value(1).startsWith(QLatin1String("engage"));
}

// A start from the cache that needs no network answer, with the removal of
// the leftovers started only after everything else has been asked for: the
// latest the application may start it.
class StartupOrder : public ControllerEndToEnd, public ::testing::WithParamInterface<StartupCase> {};

} // namespace

TEST_P(StartupOrder, NothingRunsBeforeTheLeftoversAreRemoved)
{
    const StartupCase &row = GetParam();
    stored.insert("account_token", "startup-token");
    stored.insert("onboarding_seen", "1");
    stored.insert("subscription_url", "https://127.0.0.1:9/sub/startup");
    stored.insert("cached_links", vlessLine(vlessNode.serverPort(), QStringLiteral("Germany")));
    stored.insert("cached_expiry", QString::number((QDateTime::currentSecsSinceEpoch() + 86400) * 1000));
    stored.insert("auto_connect", row.autoConnect ? "1" : "0");
    std::unique_ptr<DesktopXrayTunnel> made = createVpnTunnel();
    DesktopXrayTunnel &engine = *made;
    controller = std::make_unique<VpnController>(std::move(made), endToEndTimings());
    env.clearLog();

    if (row.toggleLinkAtOnce)
        controller->launch(handleLink(*controller, QStringLiteral("qrion://toggle")));
    controller->launch(controller->init());
    const bool startExpected = row.autoConnect || row.toggleLinkAtOnce;
    if (startExpected)
        ASSERT_TRUE(waitFor([&] { return controller->session()->busy(); }));
    else
        ASSERT_TRUE(waitFor([&] { return !controller->loading(); }));

    bool removed = false;
    qsizetype callsBeforeRemoved = 0;
    QCoro::connect(engine.removeLeftoverRules(), &engine, [&] {
        removed = true;
        callsBeforeRemoved = env.log().size();
    });
    ASSERT_TRUE(waitFor([&] { return removed; }));
    const QList<QStringList> untilRemoved = env.log().mid(0, callsBeforeRemoved);
    // The start asked for first waited for the removal to finish.
    for (const QStringList &call : untilRemoved)
        EXPECT_FALSE(startsSomething(call)) << call.join(' ').toStdString();

    if (startExpected) {
        ASSERT_TRUE(waitFor([&] { return !controller->session()->busy(); }));
        // The link toggles: with the connect at launch under way it may end
        // that start before it ran.
        if (row.autoConnect != row.toggleLinkAtOnce) {
            const QList<QStringList> after = env.log().mid(callsBeforeRemoved);
            EXPECT_TRUE(std::any_of(after.begin(), after.end(), startsSomething));
            EXPECT_EQ(controller->session()->status(), VpnStatus::connected)
                << controller->error().value_or("").toStdString();
        }
    } else {
        EXPECT_EQ(controller->session()->status(), VpnStatus::disconnected);
    }
    runTask(controller->session()->disconnect());
    expectNothingLeftIn(env);
}

INSTANTIATE_TEST_SUITE_P(Starts, StartupOrder,
                         ::testing::Values(StartupCase{"no_connect", false, false},
                                           StartupCase{"connect_at_launch", true, false},
                                           StartupCase{"toggle_link", false, true},
                                           StartupCase{"connect_at_launch_and_toggle_link", true, true}),
                         [](const ::testing::TestParamInfo<StartupCase> &info) {
                             return std::string(info.param.name);
                         });
