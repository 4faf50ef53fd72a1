#include "state/vpn_controller.h"

#include "util/announce_change.h"
#include "util/log_categories.h"
#include "util/pause.h"

#include <QPointer>

namespace qrion {
namespace {

// QML gets plain values: "" stands for none.
QCoro::Task<QString> orEmpty(QCoro::Task<std::optional<QString>> task)
{
    const std::optional<QString> value = co_await task;
    co_return value.value_or(QString());
}

QCoro::Task<int> outcomeNumber(QCoro::Task<DeepLinkOutcome> task)
{
    const DeepLinkOutcome outcome = co_await task;
    co_return static_cast<int>(outcome);
}

QCoro::Task<> logFailures(QCoro::Task<> task, QPointer<VpnController> owner)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        qCWarning(lcController) << "background operation failed:" << e.what();
    }
    if (owner)
        owner->backgroundTaskEnded();
}

} // namespace

VpnController::VpnController(std::unique_ptr<VpnTunnel> tunnel, Timings timings, QObject *parent)
    : QObject(parent),
      m_telemetry(std::make_unique<NodeTelemetry>(
          [this](QString link) { return m_session.tunnel().measureDelay(link); },
          [this](std::vector<nlohmann::ordered_json> reports) { return m_api.reportNodeTelemetry(reports); })),
      m_timings(timings),
      m_session(*this, std::move(tunnel), m_store, m_probe, m_bridge, m_timings)
{
    QObject::connect(&m_session, &ConnectionSession::notice, this, &VpnController::notice);
}

VpnController::~VpnController()
{
    dispose();
}

void VpnController::launch(QCoro::Task<> task)
{
    ++m_backgroundTasks;
    // The returned task is dropped on purpose: QCoro then lets the coroutine
    // run to its end and frees it.
    logFailures(std::move(task), this);
}

QmlOperation VpnController::runRetry()
{
    return retry();
}

QmlOperation VpnController::runProbeNodes()
{
    return probeNodes();
}

QmlOperation VpnController::runRefresh()
{
    return refresh();
}

QmlOperation VpnController::runResetAccount()
{
    return resetAccount();
}

QmlOperation VpnController::runDeleteSubscription()
{
    return deleteSubscription();
}

QmlOperation VpnController::runCancelAutopay()
{
    return cancelAutopay();
}

QmlOperation VpnController::runBuy(const QString &plan, const QString &email, const QString &gateway, bool recurrent)
{
    return orEmpty(buy(plan, email, gateway, recurrent));
}

QmlOperation VpnController::runStartTrial()
{
    return startTrial();
}

QmlOperation VpnController::runLoadPlans()
{
    return loadPlans();
}

QmlOperation VpnController::runMarkOnboardingSeen()
{
    return markOnboardingSeen();
}

QmlOperation VpnController::runSetSubscriptionLink(const QString &text)
{
    return setSubscriptionLink(text);
}

QmlOperation VpnController::runAccountCode()
{
    return orEmpty(accountCode());
}

QmlOperation VpnController::runRestoreByCode(const QString &text)
{
    return restoreByCode(text);
}

QmlOperation VpnController::runRecoverByEmail(const QString &email)
{
    return recoverByEmail(email);
}

QmlOperation VpnController::runLinkEmailRequest(const QString &email)
{
    return linkEmailRequest(email);
}

QmlOperation VpnController::runLinkEmailConfirm(const QString &email, const QString &code)
{
    return linkEmailConfirm(email, code);
}

QmlOperation VpnController::runLoadLinkStatus()
{
    return loadLinkStatus();
}

QmlOperation VpnController::runTelegramLinkUrl()
{
    return orEmpty(telegramLinkUrl());
}

QmlOperation VpnController::runHandleDeepLink(const QString &text)
{
    return outcomeNumber(handleDeepLink(text));
}

void VpnController::backgroundTaskEnded()
{
    if (--m_backgroundTasks == 0)
        Q_EMIT backgroundIdle();
}

QCoro::Task<> VpnController::init()
{
    qCInfo(lcController) << "starting from the stored settings";
    if (!m_listening) {
        m_bridge.setDisconnectHandler([this] { launch(m_session.disconnect()); });
        m_bridge.setToggleHandler([this] { launch(toggleConnection()); });
        m_listening = true;
    }
    co_await m_session.attach();

    std::optional<QString> token;
    try {
        m_onboardingSeen = co_await m_store.onboardingSeen();
        co_await m_session.loadChoiceMode();
        token = co_await m_store.storage().read(QString::fromLatin1(SecureStore::kAccountToken));
    } catch (const std::exception &) {
        // Without readable settings there is nothing to start from; show the
        // reason on the home screen instead of an endless splash.
        m_problem = QRION_PROBLEM(startupFailed, std::current_exception());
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
    m_problem.reset();
    notify();
    co_await init();
}

void VpnController::dispose()
{
    m_session.dispose();
}

void VpnController::notify()
{
    // A link is known by its uri; a result by its node and latency.
    QList<std::pair<QString, std::optional<std::chrono::microseconds>>> results;
    results.reserve(m_probeResults.size());
    for (const ProbeResult &result : m_probeResults)
        results.append({result.link.uri(), result.latency});

    Announced &shown = m_announced;
    const std::optional<NodeLink> &selected = m_session.selected();
    const std::optional<QString> selectedUri = m_session.selectedUri();
    const bool locationsMoved = shown.links != NodeLink::uris(m_links) || shown.probeResults != results
        || shown.probing != m_probing || shown.selected != selectedUri
        || shown.autoFailover != m_session.autoFailover();
    if (locationsMoved)
        m_locationModel.update(m_links, m_probeResults, m_probing, selected, m_session.autoFailover());
    if (shown.links != NodeLink::uris(m_links) || shown.probeResults != results || shown.selected != selectedUri)
        m_nodeModel.update(m_links, m_probeResults, selected);
    if (shown.plans != m_plans)
        m_planModel.update(m_plans);
    shown.selected = selectedUri;
    shown.autoFailover = m_session.autoFailover();

    m_session.announce();
    announceChange(this, shown.loading, m_loading, &VpnController::loadingChanged);
    announceChange(this, shown.onboardingSeen, m_onboardingSeen, &VpnController::onboardingSeenChanged);
    announceChange(this, shown.subscriptionActive, m_subscriptionActive, &VpnController::subscriptionActiveChanged);
    announceChange(this, shown.trialUsed, m_trialUsed, &VpnController::trialUsedChanged);
    announceChange(this, shown.autoRenew, m_autoRenew, &VpnController::autoRenewChanged);
    announceChange(this, shown.expiresAt, m_expiresAt, &VpnController::expiresAtChanged);
    announceChange(this, shown.links, NodeLink::uris(m_links), &VpnController::linksChanged);
    shown.plans = m_plans;
    announceChange(this, shown.cardEnabled, m_cardEnabled, &VpnController::cardEnabledChanged);
    announceChange(this, shown.linkedEmail, m_linkedEmail, &VpnController::linkedEmailChanged);
    announceChange(this, shown.telegramLinked, m_telegramLinked, &VpnController::telegramLinkedChanged);
    announceChange(this, shown.probing, m_probing, &VpnController::probingChanged);
    shown.probeResults = std::move(results);
    announceChange(this, shown.error, error(), &VpnController::errorChanged);
    Q_EMIT changed();
}

QCoro::Task<> VpnController::toggleConnection()
{
    for (int poll = 0; m_loading && poll < m_timings.startupPolls; ++poll) {
        co_await pauseFor(m_timings.startupPoll);
    }
    co_await m_session.press();
}

QCoro::Task<> VpnController::probeNodes()
{
    if (m_links.isEmpty() || m_probing)
        co_return;
    m_probing = true;
    notify();
    try {
        m_probeResults = co_await m_probe.rank(m_links);
    } catch (...) {
        // The previous ranking stays on screen.
        qCInfo(lcController).noquote() << "node probe failed:" << Problem::detailOf(std::current_exception());
    }
    m_probing = false;
    notify();
}

void VpnController::maybeReportTelemetry()
{
    if (m_links.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_lastTelemetryAt && m_lastTelemetryAt->msecsTo(now) < m_timings.telemetryInterval.count())
        return;
    m_lastTelemetryAt = now;
    launch(m_telemetry->reportFor(m_links));
}

bool VpnController::subscriptionUsable() const
{
    return m_subscriptionActive && !m_links.isEmpty() && (!m_expiresAt || *m_expiresAt > QDateTime::currentDateTime());
}

void VpnController::setAccountBusy(bool value)
{
    m_accountBusy = value;
    notify();
}

} // namespace qrion
