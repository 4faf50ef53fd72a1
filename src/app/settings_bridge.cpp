/*
 * Starts a store operation for each call from QML and wraps its task in keeping(), which holds the
 * store until that task has finished.
 */
#include "settings_bridge.h"

namespace qrion {

namespace {

// The pointer is taken by value so that the coroutine's frame owns a share of the store; a
// reference would not keep it alive across the co_await.
QCoro::Task<bool> keeping(std::shared_ptr<SecureStore> store, QCoro::Task<bool> task)
{
    const bool value = co_await std::move(task);
    Q_UNUSED(store);
    co_return value;
}

// Needed beside the bool form because a task without a result cannot initialise a value.
QCoro::Task<> keeping(std::shared_ptr<SecureStore> store, QCoro::Task<> task)
{
    co_await std::move(task);
    Q_UNUSED(store);
}

} // namespace

QCoro::QmlTask SettingsBridge::runKillSwitch()
{
    return keeping(m_store, m_store->killSwitch());
}

QCoro::QmlTask SettingsBridge::runRuDomainRouting()
{
    return keeping(m_store, m_store->ruDomainRouting());
}

QCoro::QmlTask SettingsBridge::runAutoConnectOnLaunch()
{
    return keeping(m_store, m_store->autoConnectOnLaunch());
}

QCoro::QmlTask SettingsBridge::runSetRuDomainRouting(bool value)
{
    return keeping(m_store, m_store->setRuDomainRouting(value));
}

QCoro::QmlTask SettingsBridge::runSetAutoConnectOnLaunch(bool value)
{
    return keeping(m_store, m_store->setAutoConnectOnLaunch(value));
}

} // namespace qrion
