/*
 * Offers the stored switches as operations that QML can wait on. Every call goes through
 * keeping(), so the store outlasts a task still running when this object is destroyed.
 */
#include "settings_bridge.h"

namespace qrion {

namespace {

// Awaiting the inner task here, rather than returning it directly, is what ties the store's
// lifetime to it.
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

QmlOperation SettingsBridge::runKillSwitch()
{
    return keeping(m_store, m_store->killSwitch());
}

QmlOperation SettingsBridge::runRuDomainRouting()
{
    return keeping(m_store, m_store->ruDomainRouting());
}

QmlOperation SettingsBridge::runAutoConnectOnLaunch()
{
    return keeping(m_store, m_store->autoConnectOnLaunch());
}

QmlOperation SettingsBridge::runSetRuDomainRouting(bool value)
{
    return keeping(m_store, m_store->setRuDomainRouting(value));
}

QmlOperation SettingsBridge::runSetAutoConnectOnLaunch(bool value)
{
    return keeping(m_store, m_store->setAutoConnectOnLaunch(value));
}

} // namespace qrion
