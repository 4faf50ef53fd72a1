#include "qml_test_harness.h"

#include "fake_backend.h"
#include "fake_tunnel.h"
#include "subscription/vless_link.h"
#include "storage/memory_storage.h"
#include "scoped_app_config.h"
#include "autostart_setting.h"
#include "state/location_model.h"
#include "state/node_model.h"
#include "qml_registration.h"
#include "state/vpn_controller.h"
#include "platform/diagnostic_log.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>

#include <QJsonDocument>
#include <QQmlEngine>
#include <QTcpSocket>

#include <stdexcept>

using namespace qrion;

namespace {

// The doubles' forms read back; entries of another shape are skipped.
QList<VlessLink> nodesOf(const QVariantList &values)
{
    QList<VlessLink> nodes;
    for (const QVariant &value : values) {
        if (value.canConvert<VlessLink>())
            nodes.append(value.value<VlessLink>());
    }
    return nodes;
}

// Each result is a map of `link` and `latencyMs` (-1 when the node did not answer).
QList<ProbeResult> resultsOf(const QVariantList &values)
{
    QList<ProbeResult> results;
    for (const QVariant &value : values) {
        const QVariantMap map = value.toMap();
        const QVariant link = map.value(QStringLiteral("link"));
        if (!link.canConvert<VlessLink>())
            continue;
        const qint64 latencyMs = map.value(QStringLiteral("latencyMs"), -1).toLongLong();
        ProbeResult result{link.value<VlessLink>(), std::nullopt};
        if (latencyMs >= 0)
            result.latency = std::chrono::milliseconds(latencyMs);
        results.append(result);
    }
    return results;
}

} // namespace

QmlTestHarness::QmlTestHarness() : m_storage(std::make_shared<MemoryStorage>())
{
    SecureStorage::setShared(m_storage);
}

void QmlTestHarness::applicationAvailable()
{
    m_backend = std::make_unique<testing::FakeBackend>();
    m_tunnel = new testing::FakeTunnel;
    // Until a test serves the backend, every service refuses at once.
    AppConfig::setInstance(testing::ScopedAppConfig::closedServices());
    // The controller takes its API address when it is made.
    const testing::ScopedAppConfig backendAddress(m_backend->settings());
    m_controller = std::make_unique<VpnController>(std::unique_ptr<VpnTunnel>(m_tunnel));
    registerQmlTypes(m_controller.get());
    m_trap.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_trap, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_trap.nextPendingConnection()) {
            ++m_trapConnections;
            socket->abort();
            socket->deleteLater();
        }
    });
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
}

namespace {

QCoro::Task<QVariant> finishedAs(QmlTestHarness *harness, QString name)
{
    for (;;) {
        const auto [ended, result, failed] = co_await qCoro(harness, &QmlTestHarness::operationEnded);
        if (ended != name)
            continue;
        if (failed)
            throw std::runtime_error("the test failed the operation");
        co_return result;
    }
}

} // namespace

QmlOperation QmlTestHarness::operation(const QString &name)
{
    return finishedAs(this, name);
}

void QmlTestHarness::finishOperation(const QString &name, const QVariant &result)
{
    emit operationEnded(name, result, false);
}

void QmlTestHarness::failOperation(const QString &name)
{
    emit operationEnded(name, QVariant(), true);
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

QVariant QmlTestHarness::link(const QString &line) const
{
    return QVariant::fromValue(VlessLink::parse(line));
}

QObject *QmlTestHarness::locationModel(QObject *owner) const
{
    return new LocationModel(owner);
}

QObject *QmlTestHarness::nodeModel(QObject *owner) const
{
    return new NodeModel(owner);
}

void QmlTestHarness::updateModels(QObject *locations, QObject *nodes, const QVariantList &links,
                                  const QVariantList &probeResults, bool probing, const QVariant &selected,
                                  bool autoFailover) const
{
    std::optional<VlessLink> chosen;
    if (selected.canConvert<VlessLink>())
        chosen = selected.value<VlessLink>();
    const QList<VlessLink> nodeList = nodesOf(links);
    const QList<ProbeResult> results = resultsOf(probeResults);
    qobject_cast<LocationModel *>(locations)->update(nodeList, results, probing, chosen, autoFailover);
    qobject_cast<NodeModel *>(nodes)->update(nodeList, results, chosen);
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

void QmlTestHarness::answerWith(const QString &method, const QString &path, const QVariantMap &json, int delayMs)
{
    const auto body = nlohmann::ordered_json::parse(QJsonDocument::fromVariant(json).toJson().toStdString());
    m_backend->server().route(method.toUtf8(), path.toUtf8(), [body, delayMs](const testing::TestRequest &) {
        testing::TestReply reply = testing::TestReply::json(body);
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
