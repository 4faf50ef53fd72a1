/*
 * Restores and links accounts, and turns deep links into the matching operation. The account
 * requests set the busy flag, clear the last problem, run, and leave a failure in m_problem while
 * the returned bool tells success. Restoring also holds m_accountTurn and rolls the stored
 * credentials back when a step fails. A deep link first waits for that turn, then hands over to
 * the toggle, refresh, restore or subscription path.
 */
#include "state/vpn_controller.h"

#include "util/log_categories.h"

#include "config/app_config.h"
#include "backend/api_client.h"

namespace qrion {

// An empty result means either that no token is stored or that the read failed; only the failure
// sets m_problem.
QCoro::Task<std::optional<QString>> VpnController::accountCode()
{
    try {
        co_return co_await m_store.storage().read(QString::fromLatin1(SecureStore::kAccountToken));
    } catch (...) {
        failedToRead(std::current_exception());
    }
    co_return std::nullopt;
}

void VpnController::failedToRead(const std::exception_ptr &failure)
{
    m_problem = QRION_PROBLEM(settingsUnreadable, failure);
    notify();
}

QCoro::Task<bool> VpnController::restoreByCode(QString text)
{
    const QString code = text.trimmed();
    if (code.isEmpty()) {
        m_problem = QRION_PROBLEM(noAccessCode, QStringLiteral("empty access code"));
        notify();
        co_return false;
    }
    // The guard lives until the coroutine ends, so the rollback below is covered by the same turn
    // as the writes.
    const AsyncMutex::Guard turn = co_await m_accountTurn.lock();
    setAccountBusy(true);
    m_problem.reset();
    // A failed restore must not cost the account this installation has:
    // whatever it replaced goes back.
    const QString tokenKey = QString::fromLatin1(SecureStore::kAccountToken);
    const QString subUrlKey = QString::fromLatin1(SecureStore::kSubscriptionUrl);
    const bool previousTrialUsed = m_trialUsed;
    std::optional<QString> previousToken;
    std::optional<QString> previousSubUrl;
    bool replacing = false;
    std::optional<QString> writtenSubUrl;
    std::exception_ptr failure;
    try {
        previousToken = co_await m_store.storage().read(tokenKey);
        previousSubUrl = co_await m_store.storage().read(subUrlKey);
        // Set only once both old values have been read. Rolling back with a previous value that
        // was never read would take it for absent and could remove a good entry.
        replacing = true;
        // The account request below is given no code, so the new token is stored before it is
        // made.
        co_await m_store.saveAccountToken(code);
        const ApiClient::AccountState answer = co_await m_api.accountSubscription();
        m_trialUsed = answer.trialUsed;
        if (answer.subUrl) {
            // Noted before the save, so that a save that throws is rolled back too; putBack()
            // finds out whether the value really arrived.
            writtenSubUrl = answer.subUrl;
            co_await m_store.saveSubUrl(*answer.subUrl);
        }
        co_await refreshSubscription();
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the exception is kept and the
        // rollback runs after the block.
        failure = std::current_exception();
    }
    if (failure) {
        if (replacing) {
            m_trialUsed = previousTrialUsed;
            co_await putBack(tokenKey, previousToken, code);
            if (writtenSubUrl)
                co_await putBack(subUrlKey, previousSubUrl, *writtenSubUrl);
        }
        m_problem = QRION_PROBLEM(restoreFailed, failure);
    }
    setAccountBusy(false);
    co_return !failure;
}

// Undoes one write, but only while the entry still holds what that write put there. With A before
// and B written, a current B becomes A again, while a current C belongs to someone else and stays.
// An empty previous value means the entry did not exist, so it is removed. Failures are logged and
// not thrown, which lets the caller go on to the next entry.
QCoro::Task<> VpnController::putBack(QString key, std::optional<QString> value, QString written)
{
    try {
        const std::optional<QString> current = co_await m_store.storage().read(key);
        if (current != written)
            co_return;
        if (value)
            co_await m_store.storage().write(key, *value);
        else
            co_await m_store.storage().remove(key);
    } catch (...) {
        // The operation's own failure is the one worth showing.
        qCWarning(lcController).noquote()
            << "putting back" << key << "failed:" << Problem::detailOf(std::current_exception());
    }
}

// True means that the request went through; nothing stored on this installation changes here.
QCoro::Task<bool> VpnController::recoverByEmail(QString email)
{
    setAccountBusy(true);
    m_problem.reset();
    bool ok = false;
    try {
        co_await m_api.recoverEmail(email);
        ok = true;
    } catch (...) {
        m_problem = QRION_PROBLEM(requestFailed, std::current_exception());
    }
    setAccountBusy(false);
    co_return ok;
}

QCoro::Task<bool> VpnController::linkEmailRequest(QString email)
{
    setAccountBusy(true);
    m_problem.reset();
    bool ok = false;
    try {
        const std::optional<QString> token = co_await storedSubToken();
        // Without a stored subscription token there is nothing to bind the address to, so no
        // request is sent and the result is false.
        if (!token) {
            m_problem = QRION_PROBLEM(noSubscriptionYet, QStringLiteral("no stored subscription token"));
        } else {
            co_await m_api.linkEmailRequest(*token, email);
            ok = true;
        }
    } catch (...) {
        m_problem = QRION_PROBLEM(requestFailed, std::current_exception());
    }
    setAccountBusy(false);
    co_return ok;
}

QCoro::Task<bool> VpnController::linkEmailConfirm(QString email, QString code)
{
    setAccountBusy(true);
    m_problem.reset();
    bool ok = false;
    try {
        const std::optional<QString> token = co_await storedSubToken();
        if (!token) {
            m_problem = QRION_PROBLEM(subscriptionNotFound, QStringLiteral("no stored subscription token"));
        } else {
            co_await m_api.linkEmailConfirm(*token, email, code);
            // Failures in here are caught and logged by loadLinkStatus() itself, so a confirmed
            // address still counts as success when the status cannot be fetched.
            co_await loadLinkStatus();
            ok = true;
        }
    } catch (...) {
        m_problem = QRION_PROBLEM(requestFailed, std::current_exception());
    }
    setAccountBusy(false);
    co_return ok;
}

QCoro::Task<> VpnController::loadLinkStatus()
{
    try {
        const std::optional<QString> token = co_await storedSubToken();
        if (!token) {
            m_linkedEmail.reset();
            m_telegramLinked = false;
        } else {
            // Both fields are assigned after the answer has arrived, so a failed request leaves
            // the pair as it was.
            const ApiClient::LinkState state = co_await m_api.linkStatus(*token);
            m_linkedEmail = state.email;
            m_telegramLinked = state.telegramLinked;
        }
    } catch (...) {
        // What is bound stays as last seen.
        qCInfo(lcController).noquote() << "link status not loaded:" << Problem::detailOf(std::current_exception());
    }
    notify();
}

QCoro::Task<std::optional<QString>> VpnController::telegramLinkUrl()
{
    std::optional<QString> token;
    try {
        token = co_await storedSubToken();
    } catch (...) {
        failedToRead(std::current_exception());
    }
    // Reached with no token both when none is stored and when the read failed; in the second case
    // m_problem is already set.
    if (!token)
        co_return std::nullopt;
    // The token travels in the start parameter: a token abc gives the bot address followed by
    // ?start=link-abc.
    co_return AppConfig::instance().supportBotUrl + QStringLiteral("?start=link-") + *token;
}

QCoro::Task<DeepLinkOutcome> VpnController::handleDeepLink(QString text)
{
    const std::optional<DeepLink> link = parseDeepLink(text);
    if (!link)
        co_return DeepLinkOutcome::none;
    {
        // A link accepted while an account operation runs waits for it to end.
        const AsyncMutex::Guard turn = co_await m_accountTurn.lock();
    }
    // The turn has been given back by now, which matters because restoreByCode() locks the same
    // mutex itself.
    if (std::holds_alternative<ToggleDeepLink>(*link)) {
        // Taken before the toggle, since only a link that switches the connection on sends the app
        // to the background. Toggling a connected session off leaves it in front.
        const bool wasOff = m_session.status() != VpnStatus::connected && m_session.status() != VpnStatus::connecting;
        co_await toggleConnection();
        if (wasOff && (m_session.status() == VpnStatus::connecting || m_session.status() == VpnStatus::connected))
            m_bridge.moveToBackground();
        co_return DeepLinkOutcome::toggled;
    }
    if (std::holds_alternative<PaymentReturnDeepLink>(*link)) {
        co_await refresh();
        co_return DeepLinkOutcome::paymentRefreshed;
    }
    if (const auto *restore = std::get_if<RestoreDeepLink>(&*link)) {
        const QString code = restore->code;
        const bool restored = co_await restoreByCode(code);
        co_return restored ? DeepLinkOutcome::restoreOk : DeepLinkOutcome::restoreFailed;
    }
    // std::get throws for another alternative, so a new kind of deep link needs its own branch
    // above this line.
    const QString url = std::get<SubscriptionDeepLink>(*link).url;
    const bool accepted = co_await setSubscriptionLink(url);
    co_return accepted ? DeepLinkOutcome::subscriptionOk : DeepLinkOutcome::subscriptionFailed;
}

} // namespace qrion
