/*
 * Runs the account side of the controller: it registers an account, loads and caches its
 * subscription, and handles plans, payment, trial and autopay. Most paths end in
 * refreshSubscription, which fetches the stored URL and replaces the node lists, the active flag
 * and the expiry that the connecting code reads. Registration, reset, deletion and setting a link
 * queue on m_accountTurn, so their writes to the store do not interleave. User actions catch their
 * exceptions and leave the outcome in m_problem, while the inner steps they share let errors pass
 * up.
 */
#include "state/vpn_controller.h"

#include "util/log_categories.h"

#include "backend/api_client.h"
#include "config/app_config.h"
#include "state/registration_unit.h"

#include <QCoroTimer>
#include <QUrl>

namespace qrion {

// Takes the last path segment as the token: "/sub/abc" gives "abc", while "/sub/", a blank last
// segment or an invalid URL gives nullopt.
std::optional<QString> VpnController::subTokenFromUrl(const std::optional<QString> &url)
{
    if (!url || url->isEmpty())
        return std::nullopt;
    const QUrl parsed(*url, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QString path = parsed.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return std::nullopt;
    // The last segment, also when it is empty (a path ending in "/").
    const QStringList segments = path.split(QLatin1Char('/'));
    const QString token = segments.last().trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

QCoro::Task<std::optional<QString>> VpnController::storedSubToken()
{
    const std::optional<QString> url = co_await m_store.subUrl();
    co_return subTokenFromUrl(url);
}

// Starts or joins the one registration run and waits for it no longer than m_timings.registration.
// The result is read from the unit afterwards, so a timeout shows as done still being false.
QCoro::Task<> VpnController::registerAndLoad()
{
    // The unit runs on even when the limit passes: a late token or late
    // links still land, just without a notification of their own. A retry
    // waits for that same run: a second one could store another account's
    // token beside the first one's subscription.
    if (!m_registration || m_registration->done) {
        m_registration = std::make_shared<RegistrationUnit>();
        launch(runRegistrationUnit(m_registration));
    }
    // This local copy keeps the unit alive across the wait, even if m_registration is replaced
    // meanwhile.
    const std::shared_ptr<RegistrationUnit> unit = m_registration;
    co_await unit->finished.wait(m_timings.registration);
    if (!unit->done) {
        m_problem = QRION_PROBLEM(serverSilent, QStringLiteral("registration did not answer in time"));
    } else if (unit->failure) {
        m_problem = QRION_PROBLEM(accountSetupFailed, unit->failure);
    } else {
        m_problem.reset();
    }
}

// Launched rather than awaited, so errors are kept in the unit for registerAndLoad to report
// instead of being thrown.
QCoro::Task<> VpnController::runRegistrationUnit(std::shared_ptr<RegistrationUnit> unit)
{
    const AsyncMutex::Guard turn = co_await m_accountTurn.lock();
    try {
        co_await ensureAccount();
        co_await refreshAccountFlags();
        co_await refreshSubscription();
    } catch (...) {
        unit->failure = std::current_exception();
    }
    // Set before the release: a woken waiter reads done to tell a finished run from a timeout.
    unit->done = true;
    unit->finished.release();
}

// Registers only when no account token is stored, so repeated calls are harmless. It takes no lock
// itself; both callers already hold m_accountTurn.
QCoro::Task<> VpnController::ensureAccount()
{
    const std::optional<QString> token =
        co_await m_store.storage().read(QString::fromLatin1(SecureStore::kAccountToken));
    if (token)
        co_return;
    const ApiClient::Registration answer =
        co_await m_api.registerAccount(m_bridge.installId(), QStringLiteral("windows"));
    co_await m_store.saveAccountToken(answer.accountToken);
    // A subscription already in the store wins over the one that came with the registration.
    const bool hasSubscription = co_await m_store.hasSubscription();
    if (!hasSubscription)
        co_await m_store.saveSubUrl(answer.subUrl);
}

// Swallows its own errors, so a failure here does not keep the callers from going on to
// refreshSubscription.
QCoro::Task<> VpnController::refreshAccountFlags()
{
    try {
        const ApiClient::AccountState state = co_await m_api.accountSubscription();
        m_trialUsed = state.trialUsed;
        m_autoRenew = state.autoRenew;
    } catch (...) {
        // The flags keep their values; nothing depends on them being fresh.
        qCInfo(lcController).noquote() << "account flags not refreshed:" << Problem::detailOf(std::current_exception());
    }
}

// With no stored URL the lists are emptied and the call ends normally. A fetch that throws leaves
// the lists and flags as they were, which is what lets backgroundSync go on with cached nodes.
QCoro::Task<> VpnController::refreshSubscription()
{
    const std::optional<QString> url = co_await m_store.subUrl();
    if (!url || url->isEmpty()) {
        m_subscriptionActive = false;
        m_links.clear();
        m_balancerOnlyLinks.clear();
        co_return;
    }
    const QString deviceKey = co_await m_store.deviceKey();
    const SubResult result = co_await m_subs.fetch(*url, deviceKey);
    takeLinks(result.links);
    // Judged by the fetched content, not by the expiry; setSubscriptionLink relies on this to turn
    // down a link that yields nothing.
    m_subscriptionActive = result.isNotEmpty();
    m_expiresAt = result.expiresAt;
    // Both lists go into one cache; loadCachedSubscription sorts them apart again through
    // takeLinks.
    const QStringList cached = NodeLink::uris(m_links) + NodeLink::uris(m_balancerOnlyLinks);
    co_await m_store.saveSubCache(cached, m_expiresAt);
    // Comes after takeLinks, as the selection has to be matched against the new nodes.
    co_await m_session.restoreSelection();
    maybeReportTelemetry();
}

// Replaces both lists, so the argument must not be one of them: they are cleared before it is
// read.
void VpnController::takeLinks(const QList<NodeLink> &links)
{
    m_links.clear();
    m_balancerOnlyLinks.clear();
    for (const NodeLink &link : links)
        (link.standsAlone() ? m_links : m_balancerOnlyLinks).append(link);
}

QCoro::Task<> VpnController::loadCachedSubscription()
{
    const SecureStore::SubCache cache = co_await m_store.subCache();
    // An empty cache changes nothing, the active flag included.
    if (cache.uris.isEmpty())
        co_return;
    QList<NodeLink> links;
    for (const QString &line : cache.uris) {
        // Lines that no longer parse to a known link are dropped one by one; the rest still load.
        if (NodeLink link = NodeLink::parse(line); link.isKnown())
            links << std::move(link);
    }
    takeLinks(links);
    m_expiresAt = cache.expiry;
    // From the cache, "active" means the cached end has not passed.
    m_subscriptionActive = !cache.expiry || *cache.expiry > QDateTime::currentDateTime();
    co_await m_session.restoreSelection();
}

QCoro::Task<> VpnController::backgroundSync()
{
    try {
        co_await refreshAccountFlags();
        co_await refreshSubscription();
        m_problem.reset();
    } catch (...) {
        // With cached nodes the user can still connect: stay quiet.
        if (m_links.isEmpty())
            m_problem = QRION_PROBLEM(refreshFailed, std::current_exception());
        else
            qCInfo(lcController).noquote()
                << "background refresh failed:" << Problem::detailOf(std::current_exception());
    }
    notify();
    // Launched after a failed refresh too, since cached nodes may be enough to connect.
    launch(maybeAutoConnect());
}

// Tries at most once. The early returns leave m_autoConnectTried unset, so a later sync can still
// try once nodes are there or the session is idle.
QCoro::Task<> VpnController::maybeAutoConnect()
{
    if (m_autoConnectTried || !m_subscriptionActive || m_links.isEmpty()
        || m_session.status() != VpnStatus::disconnected || m_session.busy())
        co_return;
    const bool wanted = co_await m_store.autoConnectOnLaunch();
    if (!wanted)
        co_return;
    // Checked again: the setting was read asynchronously.
    if (m_autoConnectTried)
        co_return;
    // Set before the next suspension, so an overlapping run that is still reading the setting
    // stops at the check above.
    m_autoConnectTried = true;
    co_await m_session.connect();
    if (m_session.status() == VpnStatus::connected)
        Q_EMIT notice(ConnectionNotice::connectedInBackground,
                      QRION_PROBLEM(connectedAtLaunch, QStringLiteral("connected at launch")).text());
}

QCoro::Task<> VpnController::refresh()
{
    setAccountBusy(true);
    m_problem.reset();
    try {
        co_await refreshSubscription();
    } catch (...) {
        m_problem = QRION_PROBLEM(refreshFailed, std::current_exception());
    }
    setAccountBusy(false);
}

QCoro::Task<> VpnController::resetAccount()
{
    const AsyncMutex::Guard turn = co_await m_accountTurn.lock();
    setAccountBusy(true);
    m_problem.reset();
    try {
        // Whatever runs ends, a retry loop and a block left in force included.
        if (m_session.stopNeeded())
            co_await m_session.stopTunnel();
        // Must precede ensureAccount, which registers only when it finds no token.
        co_await m_store.clearAll();
        m_subscriptionActive = false;
        m_trialUsed = false;
        m_links.clear();
        m_balancerOnlyLinks.clear();
        m_session.forgetSelection();
        m_expiresAt.reset();
        // An empty list makes loadPlans ask the server again.
        m_plans.clear();
        co_await ensureAccount();
        co_await refreshSubscription();
    } catch (...) {
        m_problem = QRION_PROBLEM(resetFailed, std::current_exception());
    }
    setAccountBusy(false);
}

QCoro::Task<> VpnController::deleteSubscription()
{
    const AsyncMutex::Guard turn = co_await m_accountTurn.lock();
    setAccountBusy(true);
    m_problem.reset();
    try {
        // Whatever runs ends, a retry loop and a block left in force included.
        if (m_session.stopNeeded())
            co_await m_session.stopTunnel();
        co_await m_store.clearSubscription();
        co_await m_store.saveSelectedUri(QString());
        m_subscriptionActive = false;
        m_links.clear();
        m_balancerOnlyLinks.clear();
        m_session.forgetSelection();
        m_expiresAt.reset();
    } catch (...) {
        m_problem = QRION_PROBLEM(deleteSubscriptionFailed, std::current_exception());
    }
    setAccountBusy(false);
}

// Returns false without setting a problem when the stored URL holds no token; only a failed call
// sets one.
QCoro::Task<bool> VpnController::cancelAutopay()
{
    setAccountBusy(true);
    m_problem.reset();
    bool ok = false;
    try {
        const std::optional<QString> token = co_await storedSubToken();
        if (token) {
            co_await m_api.cancelAutopay(*token);
            m_autoRenew = false;
            ok = true;
        }
    } catch (...) {
        m_problem = QRION_PROBLEM(cancelAutopayFailed, std::current_exception());
    }
    setAccountBusy(false);
    co_return ok;
}

QCoro::Task<std::optional<QString>> VpnController::buy(QString plan, QString email, QString gateway, bool recurrent)
{
    setAccountBusy(true);
    m_problem.reset();
    std::optional<QString> url;
    try {
        const std::optional<QString> token = co_await storedSubToken();
        // Only the slug is filled in. Without a stored token the payment is requested with an
        // empty one, and a failure returns nullopt with m_problem set.
        Plan chosen;
        chosen.slug = plan;
        url = co_await m_api.pay(chosen, email, gateway, recurrent, token.value_or(QString()));
    } catch (...) {
        m_problem = QRION_PROBLEM(paymentFailed, std::current_exception());
    }
    setAccountBusy(false);
    co_return url;
}

QCoro::Task<bool> VpnController::startTrial()
{
    setAccountBusy(true);
    m_problem.reset();
    bool ok = false;
    try {
        co_await m_api.startTrial();
        // Set as soon as the server accepts, so it stays true even if the refresh below throws and
        // the method returns false.
        m_trialUsed = true;
        co_await refreshSubscription();
        ok = true;
    } catch (...) {
        m_problem = QRION_PROBLEM(requestFailed, std::current_exception());
    }
    setAccountBusy(false);
    co_return ok;
}

QCoro::Task<> VpnController::loadPlans()
{
    // Plans are fetched once and kept; an empty answer is not remembered and is asked for again.
    if (!m_plans.isEmpty())
        co_return;
    try {
        const ApiClient::PlanList answer = co_await m_api.plans();
        m_plans = answer.plans;
        m_cardEnabled = answer.cardEnabled;
    } catch (...) {
        m_problem = QRION_PROBLEM(plansFailed, std::current_exception());
    }
    notify();
}

QCoro::Task<> VpnController::markOnboardingSeen()
{
    // Stays set for this run even when saving fails; in that case registration is not started.
    m_onboardingSeen = true;
    try {
        co_await m_store.markOnboardingSeen();
    } catch (...) {
        m_problem = QRION_PROBLEM(settingsUnsaved, std::current_exception());
        notify();
        co_return;
    }
    // toggleConnection polls this flag before it acts, so it is lowered again whether registration
    // succeeded, failed or timed out.
    m_loading = true;
    notify();
    co_await registerAndLoad();
    m_loading = false;
    notify();
}

QCoro::Task<bool> VpnController::setSubscriptionLink(QString text)
{
    const QString link = text.trimmed();
    if (link.isEmpty()) {
        m_problem = QRION_PROBLEM(noSubscriptionLink, QStringLiteral("empty subscription link"));
        notify();
        co_return false;
    }
    if (!AppConfig::isSecureUrl(link)) {
        m_problem = QRION_PROBLEM(subscriptionLinkNotHttps, QStringLiteral("subscription link is not https"));
        notify();
        co_return false;
    }
    const AsyncMutex::Guard turn = co_await m_accountTurn.lock();
    setAccountBusy(true);
    m_problem.reset();
    std::optional<QString> old;
    // Carried out of the handler because co_await is not allowed inside a catch block, and the
    // restore below has to be awaited.
    std::exception_ptr failure;
    try {
        // Read before the overwrite, as it is the only copy to go back to.
        old = co_await m_store.subUrl();
        co_await m_store.saveSubUrl(link);
        co_await refreshSubscription();
    } catch (...) {
        failure = std::current_exception();
    }
    bool ok = false;
    if (failure) {
        co_await restoreSubUrl(old, link);
        m_problem = QRION_PROBLEM(subscriptionLoadFailed, failure);
    } else if (!m_subscriptionActive) {
        co_await restoreSubUrl(old, link);
        m_problem = QRION_PROBLEM(linkHasNoSubscription, QStringLiteral("the link's subscription has no nodes"));
    } else {
        ok = true;
    }
    setAccountBusy(false);
    co_return ok;
}

// Undoes setSubscriptionLink's write. Without an earlier URL there is nothing to put back. Errors
// are only logged, so the caller's own problem is the one shown.
QCoro::Task<> VpnController::restoreSubUrl(std::optional<QString> old, QString written)
{
    if (!old || old->isEmpty())
        co_return;
    try {
        const std::optional<QString> current = co_await m_store.subUrl();
        // Puts the old URL back only while the store still holds the link that was written; a
        // value stored since then is kept.
        if (current != written)
            co_return;
        co_await m_store.saveSubUrl(*old);
        // The rejected link may already have replaced the node lists, so the earlier subscription
        // is loaded again.
        co_await refreshSubscription();
    } catch (...) {
        // The earlier URL is back in place; its nodes come with the next refresh.
        qCInfo(lcController).noquote() << "putting the earlier subscription back failed:"
                                       << Problem::detailOf(std::current_exception());
    }
}

} // namespace qrion
