#include "state/vpn_controller.h"

namespace qrion {

QCoro::Task<> VpnController::disconnect()
{
    if (m_busy)
        co_return;
    m_userStopped = true;
    if (m_stableTimer)
        m_stableTimer->stop();
    m_failoverAttempts = 0;
    setBusy(true);
    try {
        co_await m_tunnel->disconnect();
    } catch (const std::exception &e) {
        m_error = QStringLiteral("Ошибка отключения: ") + QString::fromUtf8(e.what());
    }
    m_bridge.moveToBackground();
    setBusy(false);
}

void VpnController::toggleConnection()
{
    // Connecting arrives with the connection flows; until then a host toggle
    // request can only stop a running tunnel.
    if (m_status == VpnStatus::connected || m_status == VpnStatus::connecting)
        launch(disconnect());
}

void VpnController::onConnected()
{
    if (!m_stableTimer) {
        m_stableTimer = new QTimer(this);
        m_stableTimer->setSingleShot(true);
        QObject::connect(m_stableTimer, &QTimer::timeout, this, [this] { m_failoverAttempts = 0; });
    }
    m_stableTimer->start(m_timings.stableConnection);
}

} // namespace qrion
