#include "engine_fixture.h"

#include "controller_harness.h"
#include "fake_backend.h"
#include "run_task.h"
#include "scoped_app_config.h"

#include "storage/memory_storage.h"
#include "windows/vpn_tunnel_factory.h"
#include "state/vpn_controller.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTest>

#include <signal.h>

using namespace qrion;
using namespace std::chrono_literals;
using qrion::testing::FakeBackend;
using qrion::testing::ScopedAppConfig;
using qrion::testing::waitForBackgroundWork;
using qrion::testing::runTask;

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
        controller = std::make_unique<VpnController>(createVpnTunnel(), endToEndTimings());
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
    EXPECT_EQ(controller->ssLinks().size(), 1);
    EXPECT_EQ(stored.value("cached_links"), backend.subscriptionLines.join('\n'));

    // One VLESS node and one Shadowsocks line: the balanced configuration.
    runTask(controller->connect());
    ASSERT_EQ(controller->status(), VpnStatus::connected) << controller->error().value_or("").toStdString();
    QFile config(QDir(env.tempDir()).filePath(QStringLiteral("qrion_xray.json")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray written = config.readAll();
    EXPECT_TRUE(written.contains("\"shadowsocks\"")) << written.toStdString();
    EXPECT_TRUE(written.contains("\"balancers\"")) << written.toStdString();
    const qint64 firstCore = corePid(env);
    ASSERT_NE(firstCore, 0);

    // The core dies on its own: failover brings the tunnel back with a new one.
    ::kill(static_cast<pid_t>(firstCore), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return controller->status() != VpnStatus::connected; }));
    ASSERT_TRUE(waitFor([&] {
        const qint64 pid = corePid(env);
        return controller->status() == VpnStatus::connected && pid != 0 && pid != firstCore;
    })) << "status " << int(controller->status()) << ", error " << controller->error().value_or("").toStdString();
    EXPECT_FALSE(controller->error());

    // The user's stop leaves no process, route or rule behind.
    runTask(controller->disconnect());
    EXPECT_TRUE(waitFor([&] { return controller->status() == VpnStatus::disconnected; }));
    expectNothingLeftIn(env);
    EXPECT_EQ(env.liveProcesses(QStringLiteral("xray")).size(), 0);
    EXPECT_TRUE(env.tempFiles().isEmpty()) << env.tempFiles().join(", ").toStdString();
}
