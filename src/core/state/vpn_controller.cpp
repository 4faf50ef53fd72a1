#include "state/vpn_controller.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcController, "qrion.controller")

namespace qrion {
namespace {

QCoro::Task<> logFailures(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        qCWarning(lcController) << "background operation failed:" << e.what();
    }
}

} // namespace

VpnController::VpnController(std::unique_ptr<VpnTunnel> tunnel, Timings timings, QObject *parent)
    : QObject(parent), m_tunnel(std::move(tunnel)), m_timings(timings)
{
}

VpnController::~VpnController()
{
    dispose();
}

void VpnController::launch(QCoro::Task<> task)
{
    // The returned task is dropped on purpose: QCoro then lets the coroutine
    // run to its end and frees it.
    logFailures(std::move(task));
}

QCoro::QmlTask VpnController::runRetry()
{
    return retry();
}

QCoro::QmlTask VpnController::runMarkOnboardingSeen()
{
    return markOnboardingSeen();
}

QCoro::Task<> VpnController::init()
{
    if (!m_listening) {
        m_tunnel->onStatus(this, [this](VpnStatus status) { onStatus(status); });
        m_tunnel->onStats(this, [this](const VpnStats &stats) { onStats(stats); });
        m_bridge.setDisconnectHandler([this] { launch(disconnect()); });
        m_bridge.setToggleHandler([this] { toggleConnection(); });
        m_listening = true;
    }

    m_status = m_tunnel->currentStatus();
    if (m_bridge.consumeStartupDisconnect())
        co_await disconnect();
    else if (m_status == VpnStatus::disconnected)
        m_bridge.moveToBackground();
    pushWidgetState();

    std::optional<QString> token;
    try {
        m_onboardingSeen = co_await m_store.onboardingSeen();
        m_autoFailover = co_await m_store.autoFailover();
        token = co_await m_store.storage().read(QString::fromLatin1(SecureStore::kAccountToken));
    } catch (const std::exception &e) {
        // Without readable settings there is nothing to start from; show the
        // reason on the home screen instead of an endless splash.
        m_error = QString::fromUtf8(e.what());
        m_loading = false;
        notify();
        co_return;
    }

    if (!token) {
        if (m_onboardingSeen)
            co_await registerAndLoad();
        m_loading = false;
        notify();
        co_return;
    }

    co_await loadCachedSubscription();
    m_loading = false;
    notify();
    launch(backgroundSync());
    launch(maybeAutoConnect());
}

QCoro::Task<> VpnController::retry()
{
    m_loading = true;
    m_error.reset();
    notify();
    co_await init();
}

void VpnController::dispose()
{
    if (m_stableTimer)
        m_stableTimer->stop();
    if (m_exitTimer)
        m_exitTimer->stop();
}

void VpnController::onStatus(VpnStatus status)
{
    const VpnStatus previous = m_status;
    m_status = status;
    if (status == VpnStatus::connected) {
        m_error.reset();
        onConnected();
        startExitTracking();
    } else if (status == VpnStatus::disconnected) {
        m_stats = VpnStats::zero();
        m_bridge.moveToBackground();
        stopExitTracking();
        onUnexpectedDrop(previous);
    }
    pushWidgetState();
    notify();
}

void VpnController::onStats(const VpnStats &stats)
{
    m_stats = stats;
    if (m_status == VpnStatus::connected)
        notify();
}

void VpnController::pushWidgetState(std::optional<VpnStatus> status)
{
    switch (status.value_or(m_status)) {
    case VpnStatus::connected:
        m_bridge.updateWidget(QStringLiteral("connected"));
        break;
    case VpnStatus::connecting:
    case VpnStatus::disconnecting:
        m_bridge.updateWidget(QStringLiteral("connecting"));
        break;
    default:
        m_bridge.updateWidget(QStringLiteral("disconnected"));
        break;
    }
}

void VpnController::setBusy(bool value)
{
    m_busy = value;
    notify();
}

} // namespace qrion
