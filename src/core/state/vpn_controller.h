#pragma once

#include "backend/plan.h"
#include "subscription/node_link.h"
#include "backend/api_client.h"
#include "subscription/deep_link.h"
#include "tunnel/node_probe.h"
#include "tunnel/node_telemetry.h"
#include "storage/split_tunnel_store.h"
#include "subscription/subscription_service.h"
#include "platform/native_bridge.h"
#include "storage/secure_store.h"
#include "state/connection_session.h"
#include "state/session_host.h"
#include "state/location_model.h"
#include "state/node_model.h"
#include "state/plan_model.h"
#include "state/problem.h"
#include "state/timings.h"
#include "util/async_mutex.h"

#include "state/qml_operation.h"
#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <memory>
#include <optional>

namespace qrion {

// The one application-wide state object: account and subscription, and the
// connection (a ConnectionSession, which it serves the nodes and whose
// problems it shows, and which screens reach as its `session`). Screens read
// its properties and call its operations. Each property has its own signal,
// sent only when its value really changed; `changed()` follows every
// announcement, the session's included, for listeners that want one call per
// change of any kind.
class VpnController : public QObject, private SessionHost {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool onboardingSeen READ onboardingSeen NOTIFY onboardingSeenChanged)
    Q_PROPERTY(bool subscriptionActive READ subscriptionActive NOTIFY subscriptionActiveChanged)
    Q_PROPERTY(bool trialUsed READ trialUsed NOTIFY trialUsedChanged)
    Q_PROPERTY(bool autoRenew READ autoRenew NOTIFY autoRenewChanged)
    Q_PROPERTY(QDateTime expiresAt READ expiresAtOrInvalid NOTIFY expiresAtChanged)
    // The subscription's nodes, each with its latest measurement.
    Q_PROPERTY(qrion::NodeModel *nodes READ nodeModel CONSTANT)
    // The offered plans as rows, and the trial plan beside them.
    Q_PROPERTY(qrion::PlanModel *plans READ planModel CONSTANT)
    // The location picker's rows: automatic mode, then one per country.
    Q_PROPERTY(qrion::LocationModel *locations READ locationModel CONSTANT)
    Q_PROPERTY(bool cardEnabled READ cardEnabled NOTIFY cardEnabledChanged)
    Q_PROPERTY(QString linkedEmail READ linkedEmailOrEmpty NOTIFY linkedEmailChanged)
    Q_PROPERTY(bool telegramLinked READ telegramLinked NOTIFY telegramLinkedChanged)
    Q_PROPERTY(bool probing READ probing NOTIFY probingChanged)
    Q_PROPERTY(QString error READ errorOrEmpty NOTIFY errorChanged)
    // The connection: where it stands, its node and its operations.
    Q_PROPERTY(qrion::ConnectionSession *session READ session CONSTANT)

public:
    explicit VpnController(std::unique_ptr<VpnTunnel> tunnel, Timings timings = {}, QObject *parent = nullptr);
    ~VpnController() override;

    bool loading() const { return m_loading; }
    bool onboardingSeen() const { return m_onboardingSeen; }
    bool subscriptionActive() const override { return m_subscriptionActive; }
    bool trialUsed() const { return m_trialUsed; }
    bool autoRenew() const { return m_autoRenew; }
    const std::optional<QDateTime> &expiresAt() const { return m_expiresAt; }
    const QList<NodeLink> &links() const override { return m_links; }
    const QList<NodeLink> &balancerOnlyLinks() const override { return m_balancerOnlyLinks; }
    const QList<Plan> &plans() const { return m_plans; }
    bool cardEnabled() const { return m_cardEnabled; }
    const std::optional<QString> &linkedEmail() const { return m_linkedEmail; }
    bool telegramLinked() const { return m_telegramLinked; }
    bool probing() const { return m_probing; }
    const QList<ProbeResult> &probeResults() const { return m_probeResults; }
    // The problem shown, and its text in the user's words.
    const std::optional<Problem> &problem() const override { return m_problem; }
    std::optional<QString> error() const { return m_problem ? std::optional(m_problem->text()) : std::nullopt; }
    ConnectionSession *session() { return &m_session; }
    const ConnectionSession *session() const { return &m_session; }

    PlanModel *planModel() { return &m_planModel; }
    LocationModel *locationModel() { return &m_locationModel; }
    NodeModel *nodeModel() { return &m_nodeModel; }

    const Timings &timings() const { return m_timings; }

    QCoro::Task<> init();
    QCoro::Task<> retry();
    Q_INVOKABLE void dispose();

    // Waits for the start-up to end, then does what a press of the power
    // button would.
    QCoro::Task<> toggleConnection();
    QCoro::Task<> probeNodes();

    // Account and subscription.
    QCoro::Task<> refresh();
    QCoro::Task<> resetAccount();
    QCoro::Task<> deleteSubscription();
    QCoro::Task<bool> cancelAutopay();
    // The payment page URL, or none after a failure.
    QCoro::Task<std::optional<QString>> buy(QString plan, QString email, QString gateway, bool recurrent);
    QCoro::Task<bool> startTrial();
    QCoro::Task<> loadPlans();
    QCoro::Task<> markOnboardingSeen();
    QCoro::Task<bool> setSubscriptionLink(QString text);

    // Recovery.
    QCoro::Task<std::optional<QString>> accountCode();
    QCoro::Task<bool> restoreByCode(QString text);
    QCoro::Task<bool> recoverByEmail(QString email);
    QCoro::Task<bool> linkEmailRequest(QString email);
    QCoro::Task<bool> linkEmailConfirm(QString email, QString code);
    QCoro::Task<> loadLinkStatus();
    QCoro::Task<std::optional<QString>> telegramLinkUrl();
    QCoro::Task<DeepLinkOutcome> handleDeepLink(QString text);

    // The subscription token: the last path segment of a subscription URL.
    static std::optional<QString> subTokenFromUrl(const std::optional<QString> &url);

    // QML entry points: each starts its operation and hands QML a task whose
    // then() runs when it ends.
    Q_INVOKABLE QmlOperation runRetry();
    Q_INVOKABLE QmlOperation runProbeNodes();
    Q_INVOKABLE QmlOperation runRefresh();
    Q_INVOKABLE QmlOperation runResetAccount();
    Q_INVOKABLE QmlOperation runDeleteSubscription();
    Q_INVOKABLE QmlOperation runCancelAutopay();
    // Resolves to the payment page URL, or "" after a failure.
    Q_INVOKABLE QmlOperation runBuy(const QString &plan, const QString &email, const QString &gateway, bool recurrent);
    Q_INVOKABLE QmlOperation runStartTrial();
    Q_INVOKABLE QmlOperation runLoadPlans();
    Q_INVOKABLE QmlOperation runMarkOnboardingSeen();
    Q_INVOKABLE QmlOperation runSetSubscriptionLink(const QString &text);
    // Resolves to the code, or "" when there is none.
    Q_INVOKABLE QmlOperation runAccountCode();
    Q_INVOKABLE QmlOperation runRestoreByCode(const QString &text);
    Q_INVOKABLE QmlOperation runRecoverByEmail(const QString &email);
    Q_INVOKABLE QmlOperation runLinkEmailRequest(const QString &email);
    Q_INVOKABLE QmlOperation runLinkEmailConfirm(const QString &email, const QString &code);
    Q_INVOKABLE QmlOperation runLoadLinkStatus();
    // Resolves to the link, or "" when there is no subscription.
    Q_INVOKABLE QmlOperation runTelegramLinkUrl();
    // Resolves to the outcome's number (DeepLinkOutcome order).
    Q_INVOKABLE QmlOperation runHandleDeepLink(const QString &text);

Q_SIGNALS:
    void changed();
    void loadingChanged();
    void onboardingSeenChanged();
    void subscriptionActiveChanged();
    void trialUsedChanged();
    void autoRenewChanged();
    void expiresAtChanged();
    void linksChanged();
    void cardEnabledChanged();
    void linkedEmailChanged();
    void telegramLinkedChanged();
    void probingChanged();
    void errorChanged();
    void backgroundIdle();
    // Something happened to the connection that the user did not ask for
    // (or did not watch); `text` says it in the user's words.
    void notice(qrion::ConnectionNotice kind, const QString &text);

private:
    // What else the session asks of its host.
    bool accountBusy() const override { return m_accountBusy; }
    bool subscriptionUsable() const override;
    void showProblem(std::optional<Problem> problem) override { m_problem = std::move(problem); }

    QDateTime expiresAtOrInvalid() const { return m_expiresAt.value_or(QDateTime()); }
    QString linkedEmailOrEmpty() const { return m_linkedEmail.value_or(QString()); }
    QString errorOrEmpty() const { return m_problem ? m_problem->text() : QString(); }

    // Announces what changed since the last announcement: the models' rows,
    // each changed property's signal (the session's first), then `changed()`.
    void notify() override;
    void setAccountBusy(bool value);

    void maybeReportTelemetry();

    // Account and subscription.
    QCoro::Task<> runRegistrationUnit(std::shared_ptr<struct RegistrationUnit> unit);
    QCoro::Task<> ensureAccount();
    QCoro::Task<> refreshAccountFlags();
    QCoro::Task<> refreshSubscription();
    // Puts `old` back as the subscription URL while the store still holds
    // `written`, what the failed operation stored.
    QCoro::Task<> restoreSubUrl(std::optional<QString> old, QString written);
    // Writes a stored value back, or removes it when there was none, but
    // only while the store still holds `written`: a value that another
    // operation stored since stays. Never fails.
    QCoro::Task<> putBack(QString key, std::optional<QString> value, QString written);
    // Shows that the settings could not be read.
    void failedToRead(const std::exception_ptr &failure);
    QCoro::Task<std::optional<QString>> storedSubToken();

    QCoro::Task<> registerAndLoad();
    QCoro::Task<> loadCachedSubscription();
    // Keeps the links that stand alone as the nodes the user chooses from,
    // and the others for the balancer.
    void takeLinks(const QList<NodeLink> &links);
    QCoro::Task<> backgroundSync();
    QCoro::Task<> maybeAutoConnect();

public:
    // Runs work nobody waits for to its end and logs its failures.
    void launch(QCoro::Task<> task) override;
    void backgroundTaskEnded();
    // Work started with launch() that has not ended yet.
    int backgroundTasks() const { return m_backgroundTasks; }

private:
    // Services, in construction order.
    ApiClient m_api;
    SecureStore m_store;
    SubscriptionService m_subs;
    SplitTunnelStore m_splitTunnel;
    NodeProbe m_probe;
    std::unique_ptr<NodeTelemetry> m_telemetry;
    NativeBridge m_bridge;
    Timings m_timings;
    ConnectionSession m_session;

    std::optional<QDateTime> m_lastTelemetryAt;
    bool m_loading = true;
    bool m_onboardingSeen = true;
    bool m_subscriptionActive = false;
    bool m_trialUsed = false;
    bool m_autoRenew = false;
    std::optional<QDateTime> m_expiresAt;
    QList<NodeLink> m_links;
    QList<NodeLink> m_balancerOnlyLinks;
    QList<Plan> m_plans;
    bool m_cardEnabled = false;
    std::optional<QString> m_linkedEmail;
    bool m_telegramLinked = false;
    bool m_autoConnectTried = false;
    bool m_probing = false;
    QList<ProbeResult> m_probeResults;
    std::optional<Problem> m_problem;
    // An account operation runs.
    bool m_accountBusy = false;
    bool m_listening = false;
    // The registration run last started; it may outlive the wait for it.
    std::shared_ptr<struct RegistrationUnit> m_registration;
    // Operations that change the stored token or subscription URL take
    // turns, and accepted links wait for theirs: two that overlapped would
    // read and write back each other's values.
    AsyncMutex m_accountTurn;
    int m_backgroundTasks = 0;

    // The values as last announced, to tell real changes from rewrites.
    struct Announced {
        bool loading = true;
        bool onboardingSeen = true;
        bool subscriptionActive = false;
        bool trialUsed = false;
        bool autoRenew = false;
        std::optional<QDateTime> expiresAt;
        QStringList links;
        QList<Plan> plans;
        bool cardEnabled = false;
        std::optional<QString> linkedEmail;
        bool telegramLinked = false;
        // The session's node choice as the models last showed it.
        std::optional<QString> selected;
        bool autoFailover = true;
        bool probing = false;
        QList<std::pair<QString, std::optional<std::chrono::microseconds>>> probeResults;
        std::optional<QString> error;
    };
    Announced m_announced;
    PlanModel m_planModel;
    LocationModel m_locationModel;
    NodeModel m_nodeModel;
};

} // namespace qrion
