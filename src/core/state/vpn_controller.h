#pragma once

#include "services/native_bridge.h"
#include "services/secure_store.h"
#include "services/vpn_stats.h"
#include "services/vpn_status.h"
#include "services/vpn_tunnel.h"
#include "state/timings.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace qrion {

// The one application-wide state object: connection state machine, node
// choice, account and subscription. Screens read its properties and call its
// operations; every change is announced by the single `changed()` signal.
class VpnController : public QObject {
    Q_OBJECT
    Q_PROPERTY(qrion::VpnStatus status READ status NOTIFY changed)
    Q_PROPERTY(qrion::VpnStats stats READ stats NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool onboardingSeen READ onboardingSeen NOTIFY changed)
    Q_PROPERTY(bool subscriptionActive READ subscriptionActive NOTIFY changed)
    Q_PROPERTY(bool trialUsed READ trialUsed NOTIFY changed)
    Q_PROPERTY(bool autoRenew READ autoRenew NOTIFY changed)
    Q_PROPERTY(QDateTime expiresAt READ expiresAtOrInvalid NOTIFY changed)
    Q_PROPERTY(bool cardEnabled READ cardEnabled NOTIFY changed)
    Q_PROPERTY(QString linkedEmail READ linkedEmailOrEmpty NOTIFY changed)
    Q_PROPERTY(bool telegramLinked READ telegramLinked NOTIFY changed)
    Q_PROPERTY(bool autoFailover READ autoFailover NOTIFY changed)
    Q_PROPERTY(bool probing READ probing NOTIFY changed)
    Q_PROPERTY(QString error READ errorOrEmpty NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit VpnController(std::unique_ptr<VpnTunnel> tunnel, Timings timings = {},
                           QObject *parent = nullptr);
    ~VpnController() override;

    VpnStatus status() const { return m_status; }
    const VpnStats &stats() const { return m_stats; }
    bool loading() const { return m_loading; }
    bool onboardingSeen() const { return m_onboardingSeen; }
    bool subscriptionActive() const { return m_subscriptionActive; }
    bool trialUsed() const { return m_trialUsed; }
    bool autoRenew() const { return m_autoRenew; }
    const std::optional<QDateTime> &expiresAt() const { return m_expiresAt; }
    bool cardEnabled() const { return m_cardEnabled; }
    const std::optional<QString> &linkedEmail() const { return m_linkedEmail; }
    bool telegramLinked() const { return m_telegramLinked; }
    bool autoFailover() const { return m_autoFailover; }
    bool probing() const { return m_probing; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }

    const Timings &timings() const { return m_timings; }
    VpnTunnel &tunnel() const { return *m_tunnel; }

    QCoro::Task<> init();
    QCoro::Task<> retry();
    Q_INVOKABLE void dispose();

    QCoro::Task<> markOnboardingSeen();

    // QML entry points: each starts its operation and hands QML a task whose
    // then() runs when it ends.
    Q_INVOKABLE QCoro::QmlTask runRetry();
    Q_INVOKABLE QCoro::QmlTask runMarkOnboardingSeen();

Q_SIGNALS:
    void changed();

private:
    QDateTime expiresAtOrInvalid() const { return m_expiresAt.value_or(QDateTime()); }
    QString linkedEmailOrEmpty() const { return m_linkedEmail.value_or(QString()); }
    QString errorOrEmpty() const { return m_error.value_or(QString()); }

    void notify() { Q_EMIT changed(); }
    void setBusy(bool value);
    void pushWidgetState(std::optional<VpnStatus> status = std::nullopt);
    void onStatus(VpnStatus status);
    void onStats(const VpnStats &stats);

    // Connection (completed with the connection flows).
    QCoro::Task<> disconnect();
    void toggleConnection();
    void onConnected();

    // Failover and exit tracking (completed with the failover flows).
    void startExitTracking();
    void stopExitTracking();
    void onUnexpectedDrop(VpnStatus previous);

    // Account and subscription (completed with the account flows).
    QCoro::Task<> registerAndLoad();
    QCoro::Task<> loadCachedSubscription();
    QCoro::Task<> backgroundSync();
    QCoro::Task<> maybeAutoConnect();

public:
    // Runs work nobody waits for to its end and logs its failures.
    void launch(QCoro::Task<> task);

private:

    // Services, in construction order.
    SecureStore m_store;
    std::unique_ptr<VpnTunnel> m_tunnel;
    NativeBridge m_bridge;
    Timings m_timings;

    std::optional<QDateTime> m_lastTelemetryAt;
    VpnStatus m_status = VpnStatus::disconnected;
    VpnStats m_stats = VpnStats::zero();
    bool m_loading = true;
    bool m_onboardingSeen = true;
    bool m_subscriptionActive = false;
    bool m_trialUsed = false;
    bool m_autoRenew = false;
    std::optional<QDateTime> m_expiresAt;
    bool m_cardEnabled = false;
    std::optional<QString> m_linkedEmail;
    bool m_telegramLinked = false;
    bool m_autoFailover = true;
    bool m_autoConnectTried = false;
    bool m_probing = false;
    QTimer *m_exitTimer = nullptr;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_listening = false;
    bool m_userStopped = false;
    bool m_failingOver = false;
    int m_failoverAttempts = 0;
    QTimer *m_stableTimer = nullptr;
    std::optional<QString> m_pendingExitUri;
    int m_pendingExitHits = 0;
};

} // namespace qrion
