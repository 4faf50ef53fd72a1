/*
 * Starts each read or write on the shared store and returns it as an operation for QML. Each task
 * is wrapped in keeping(), which holds a reference to the store until it ends.
 */
#include "settings_binding.h"

namespace qrion {

namespace {

// The store is taken by value so that it lives in the coroutine's frame; a reference would not
// keep it alive across the wait.
QCoro::Task<bool> keeping(std::shared_ptr<SecureStore> store, QCoro::Task<bool> task)
{
    const bool value = co_await std::move(task);
    Q_UNUSED(store);
    co_return value;
}

QCoro::Task<> keeping(std::shared_ptr<SecureStore> store, QCoro::Task<> task)
{
    co_await std::move(task);
    Q_UNUSED(store);
}

} // namespace

QmlOperation SettingsBinding::runKillSwitch()
{
    return keeping(m_store, m_store->killSwitch());
}

QmlOperation SettingsBinding::runRuDomainRouting()
{
    return keeping(m_store, m_store->ruDomainRouting());
}

QmlOperation SettingsBinding::runAutoConnectOnLaunch()
{
    return keeping(m_store, m_store->autoConnectOnLaunch());
}

QmlOperation SettingsBinding::runSetRuDomainRouting(bool value)
{
    return keeping(m_store, m_store->setRuDomainRouting(value));
}

QmlOperation SettingsBinding::runSetAutoConnectOnLaunch(bool value)
{
    return keeping(m_store, m_store->setAutoConnectOnLaunch(value));
}

} // namespace qrion
