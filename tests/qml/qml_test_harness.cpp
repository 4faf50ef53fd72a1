#include "qml_test_harness.h"

#include "fake_backend.h"
#include "controller_harness.h"
#include "fake_tunnel.h"
#include "run_task.h"
#include "storage/memory_storage.h"
#include "scoped_app_config.h"
#include "autostart_setting.h"
#include "qml_registration.h"
#include "state/vpn_controller.h"
#include "platform/diagnostic_log.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>

#include <QJsonDocument>
#include <QQmlEngine>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

using namespace qrion;

namespace {

// Takes each connection the server accepts, tells `accepted`, and drops it.
void dropConnections(QTcpServer &server, std::function<void()> accepted)
{
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, accepted] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            accepted();
            socket->abort();
            socket->deleteLater();
        }
    });
}

} // namespace

QmlTestHarness::QmlTestHarness() : m_storage(std::make_shared<MemoryStorage>())
{
    SecureStorage::setShared(m_storage);
}

void QmlTestHarness::applicationAvailable()
{
    m_backend = std::make_unique<testing::FakeBackend>();
    // Until a test serves the backend, every service refuses at once.
    AppConfig::setInstance(testing::ScopedAppConfig::closedServices());
    // The IP echo service answers as exitThrough() says.
    m_backend->server().route("GET", "/ip", [this](const testing::TestRequest &) {
        return m_exitHost.isEmpty() ? testing::TestReply::text("no address", 404)
                                    : testing::TestReply::text(m_exitHost.toUtf8());
    });
    m_trap.listen(QHostAddress::LocalHost, 0);
    dropConnections(m_trap, [this] { ++m_trapConnections; });
}

void QmlTestHarness::startController()
{
    // The one before stays, idle, until the end of the run: QML of an
    // engine may have outlived that engine's test file.
    if (m_controller) {
        m_controller->dispose();
        if (!testing::waitForBackgroundWork(*m_controller))
            qWarning() << "the previous test file's controller is still at work";
        m_retired.push_back(std::move(m_controller));
    }
    m_tunnel = new testing::FakeTunnel;
    // The controller takes its API and echo addresses when it is made.
    AppConfig settings = m_backend->settings();
    const QString echo = m_backend->server().url(QStringLiteral("/ip"));
    settings.ipEchoUrls = {echo, echo};
    const testing::ScopedAppConfig backendAddress(settings);
    // The exit is looked up soon after a connect, not after the product's 12 s.
    Timings timings;
    timings.exitFirstCheck = std::chrono::milliseconds(100);
    m_controller = std::make_unique<VpnController>(std::unique_ptr<VpnTunnel>(m_tunnel), timings);
    registerQmlTypes(m_controller.get());
}

QString QmlTestHarness::trapUrl(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_trap.serverPort()).arg(path);
}

QmlTestHarness::~QmlTestHarness()
{
    DiagnosticLog::install(nullptr);
}

void QmlTestHarness::qmlEngineAvailable(QQmlEngine *engine)
{
    static bool registered = false;
    if (!registered) {
        qmlRegisterSingletonInstance("QuellarionTest", 1, 0, "Harness", this);
        registered = true;
    }
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Each test file starts from a controller of its own, as the application
    // does at its launch.
    startController();
}

void QmlTestHarness::failStorage(bool failing)
{
    if (failing)
        m_storage->failWith = StorageError(StorageError::Kind::unsaved, "disk full", "the test fails the storage");
    else
        m_storage->failWith.reset();
}

void QmlTestHarness::buildAndDropEngine(const QString &qml)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(qml.toUtf8(), QUrl());
    const std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning() << component.errorString();
}

void QmlTestHarness::seed(const QVariantMap &values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        m_storage->values.insert(it.key(), it.value().toString());
}

void QmlTestHarness::initController()
{
    m_controller->launch(m_controller->init());
}

void QmlTestHarness::reportStatus(int status)
{
    m_tunnel->report(static_cast<VpnStatus>(status));
}

void QmlTestHarness::reportStats(qint64 upSpeed, qint64 downSpeed, const QString &duration)
{
    m_tunnel->report(VpnStats(upSpeed, downSpeed, duration));
}

void QmlTestHarness::startsEndIn(int status)
{
    const auto outcome = static_cast<VpnStatus>(status);
    m_tunnel->onStart = [outcome](testing::FakeTunnel &tunnel, const QStringList &) {
        tunnel.report(VpnStatus::connecting);
        if (outcome == VpnStatus::connected)
            tunnel.report(VpnStatus::connected);
        else if (outcome != VpnStatus::connecting)
            // A refusal counts only once the start call has returned.
            QTimer::singleShot(0, &tunnel, [&tunnel, outcome] { tunnel.report(outcome); });
    };
}

QString QmlTestHarness::nodeLine(int host, const QString &fragment, bool answers)
{
    const QHostAddress address(QStringLiteral("127.0.0.%1").arg(host));
    std::unique_ptr<QTcpServer> &listener = m_nodeListeners[host];
    if (!listener) {
        listener = std::make_unique<QTcpServer>();
        listener->listen(address, 0);
        dropConnections(*listener, [] {});
    }
    // Port 9 (discard) has no listener here: the probe's connect is refused.
    const quint16 port = answers ? listener->serverPort() : 9;
    return QStringLiteral("vless://node-%1@%2:%3?security=tls#%4")
        .arg(++m_nodeLines)
        .arg(address.toString())
        .arg(port)
        .arg(fragment);
}

void QmlTestHarness::subscribe(const QStringList &lines, const QDateTime &expiresAt, bool autoRenew)
{
    serveBackend();
    m_backend->subscriptionLines = lines;
    m_backend->subscriptionExpire = expiresAt.isValid() ? expiresAt.toSecsSinceEpoch() : 0;
    m_backend->accountByToken(m_storage->values.value(QStringLiteral("account_token")))->autoRenew = autoRenew;
    testing::runTask(m_controller->init());
    // The stored subscription is fetched by the background work init() starts.
    if (!testing::waitForBackgroundWork(*m_controller))
        qWarning() << "the controller's start did not end";
}

QStringList QmlTestHarness::takeCalls()
{
    QStringList calls;
    for (const QString &call : std::exchange(m_tunnel->calls, {})) {
        if (call.startsWith(QLatin1String("connect")))
            calls << QStringLiteral("connect");
        else if (call == QLatin1String("disconnect"))
            calls << call;
    }
    for (const testing::TestRequest &request : m_backend->server().requests()) {
        // A subscription's path names the account.
        const QByteArray path = request.path.startsWith("/sub/") ? QByteArray("/sub/") : request.path;
        calls << QString::fromUtf8(request.method + ' ' + path);
    }
    m_backend->server().clearRequests();
    return calls;
}

void QmlTestHarness::resetController()
{
    if (m_controller->session()->busy())
        qWarning() << "the controller is reset while an operation runs";
    startsEndIn(int(VpnStatus::connected));
    m_exitHost.clear();
    if (m_controller->session()->status() != VpnStatus::disconnected)
        testing::runTask(m_controller->session()->disconnect());
    testing::runTask(m_controller->deleteSubscription());
    testing::runTask(m_controller->session()->setAutoFailover(true));
    stopBackend();
    m_backend->subscriptionLines.clear();
    m_backend->subscriptionExpire = 0;
    if (!testing::waitForBackgroundWork(*m_controller))
        qWarning() << "the controller's work did not end";
    takeCalls();
}

void QmlTestHarness::simulateAutostart(bool refuses)
{
    m_autostart = false;
    AutostartSetting::setBackend({[this]() -> QCoro::Task<bool> { co_return m_autostart; },
                                  [this, refuses](bool value) -> QCoro::Task<> {
                                      if (!refuses)
                                          m_autostart = value;
                                      co_return;
                                  }});
}

void QmlTestHarness::serveBackend()
{
    AppConfig::setInstance(m_backend->settings());
    m_storage->values.insert(m_backend->registeredDevice());
}

void QmlTestHarness::stopBackend()
{
    AppConfig::setInstance(testing::ScopedAppConfig::closedServices());
    m_storage->values.remove(QStringLiteral("account_token"));
    m_storage->values.remove(QStringLiteral("subscription_url"));
    m_backend->restoreRoutes();
}

void QmlTestHarness::answerWith(const QString &method, const QString &path, const QVariantMap &json, int delayMs,
                                int status)
{
    const auto body = nlohmann::ordered_json::parse(QJsonDocument::fromVariant(json).toJson().toStdString());
    m_backend->server().route(method.toUtf8(), path.toUtf8(), [body, delayMs, status](const testing::TestRequest &) {
        testing::TestReply reply = testing::TestReply::json(body, status);
        reply.delay = std::chrono::milliseconds(delayMs);
        return reply;
    });
}

void QmlTestHarness::bindTelegram()
{
    m_backend->accountByToken(m_storage->values.value(QStringLiteral("account_token")))->telegramLinked = true;
}

QUrl QmlTestHarness::keepLog()
{
    if (!m_log) {
        m_log = std::make_unique<DiagnosticLog>(m_logFolder.path());
        DiagnosticLog::install(m_log.get());
    }
    return QUrl::fromLocalFile(m_logFolder.path());
}

QString QmlTestHarness::readFile(const QUrl &file) const
{
    QFile in(file.toLocalFile());
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
}

QString QmlTestHarness::clipboardData(const QString &format) const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data ? QString::fromUtf8(data->data(format)) : QString();
}
