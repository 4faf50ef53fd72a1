#include "state/vpn_controller.h"

namespace qrion {

// The backend client and the subscription fetch are not part of the build
// yet. These are the smallest forms that keep start-up honest: nothing is
// claimed that did not happen.

QCoro::Task<> VpnController::registerAndLoad()
{
    m_error = QStringLiteral("Регистрация пока недоступна в этой сборке.");
    co_return;
}

QCoro::Task<> VpnController::loadCachedSubscription()
{
    const SecureStore::SubCache cache = co_await m_store.subCache();
    m_expiresAt = cache.expiry;
}

QCoro::Task<> VpnController::markOnboardingSeen()
{
    m_onboardingSeen = true;
    co_await m_store.markOnboardingSeen();
    m_loading = true;
    notify();
    co_await registerAndLoad();
    m_loading = false;
    notify();
}

QCoro::Task<> VpnController::backgroundSync()
{
    co_return;
}

QCoro::Task<> VpnController::maybeAutoConnect()
{
    co_return;
}

} // namespace qrion
