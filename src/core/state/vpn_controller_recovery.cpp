#include "state/vpn_controller.h"

#include "config/app_config.h"
#include "backend/api_client.h"

namespace qrion {

QCoro::Task<std::optional<QString>> VpnController::accountCode()
{
    const std::optional<QString> token = co_await m_store.storage().read(QString::fromLatin1(SecureStore::kAccountToken));
    co_return token;
}

QCoro::Task<bool> VpnController::restoreByCode(QString text)
{
    const QString code = text.trimmed();
    if (code.isEmpty()) {
        m_error = QStringLiteral("Вставь код доступа.");
        notify();
        co_return false;
    }
    setBusy(true);
    m_error.reset();
    // A failed restore must not cost the account this installation has.
    const std::optional<QString> previousToken = co_await accountCode();
    std::exception_ptr failure;
    try {
        co_await m_store.saveAccountToken(code);
        const ApiClient::AccountState answer = co_await m_api.accountSubscription();
        m_trialUsed = answer.trialUsed;
        if (answer.subUrl)
            co_await m_store.saveSubUrl(*answer.subUrl);
        co_await refreshSubscription();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            if (previousToken)
                co_await m_store.saveAccountToken(*previousToken);
            else
                co_await m_store.storage().remove(QString::fromLatin1(SecureStore::kAccountToken));
        } catch (...) {
            // The restore's own failure is the one worth showing.
        }
        m_error = QStringLiteral("Не удалось восстановить аккаунт: ") + humanizeError(failure);
    }
    setBusy(false);
    co_return !failure;
}

QCoro::Task<bool> VpnController::recoverByEmail(QString email)
{
    setBusy(true);
    m_error.reset();
    bool ok = false;
    try {
        co_await m_api.recoverEmail(email);
        ok = true;
    } catch (...) {
        m_error = humanizeError(std::current_exception());
    }
    setBusy(false);
    co_return ok;
}

QCoro::Task<bool> VpnController::linkEmailRequest(QString email)
{
    setBusy(true);
    m_error.reset();
    bool ok = false;
    try {
        const std::optional<QString> token = co_await storedSubToken();
        if (!token) {
            m_error = QStringLiteral("Сначала оформи или восстанови подписку.");
        } else {
            co_await m_api.linkEmailRequest(*token, email);
            ok = true;
        }
    } catch (...) {
        m_error = humanizeError(std::current_exception());
    }
    setBusy(false);
    co_return ok;
}

QCoro::Task<bool> VpnController::linkEmailConfirm(QString email, QString code)
{
    setBusy(true);
    m_error.reset();
    bool ok = false;
    try {
        const std::optional<QString> token = co_await storedSubToken();
        if (!token) {
            m_error = QStringLiteral("Подписка не найдена.");
        } else {
            co_await m_api.linkEmailConfirm(*token, email, code);
            co_await loadLinkStatus();
            ok = true;
        }
    } catch (...) {
        m_error = humanizeError(std::current_exception());
    }
    setBusy(false);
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
            const ApiClient::LinkState state = co_await m_api.linkStatus(*token);
            m_linkedEmail = state.email;
            m_telegramLinked = state.telegramLinked;
        }
    } catch (...) {
        // What is bound stays as last seen.
    }
    notify();
}

QCoro::Task<std::optional<QString>> VpnController::telegramLinkUrl()
{
    const std::optional<QString> token = co_await storedSubToken();
    if (!token)
        co_return std::nullopt;
    co_return AppConfig::instance().supportBotUrl + QStringLiteral("?start=link-") + *token;
}

QCoro::Task<DeepLinkOutcome> VpnController::handleDeepLink(QString text)
{
    const std::optional<DeepLink> link = parseDeepLink(text);
    if (!link)
        co_return DeepLinkOutcome::none;
    if (std::holds_alternative<ToggleDeepLink>(*link)) {
        const bool wasOff = m_status != VpnStatus::connected && m_status != VpnStatus::connecting;
        co_await toggleConnection();
        if (wasOff && (m_status == VpnStatus::connecting || m_status == VpnStatus::connected))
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
    const QString url = std::get<SubscriptionDeepLink>(*link).url;
    const bool accepted = co_await setSubscriptionLink(url);
    co_return accepted ? DeepLinkOutcome::subscriptionOk : DeepLinkOutcome::subscriptionFailed;
}

} // namespace qrion
