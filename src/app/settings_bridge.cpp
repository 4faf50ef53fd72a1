#include "settings_bridge.h"

namespace qrion {

QCoro::QmlTask SettingsBridge::runKillSwitch()
{
    return m_store.killSwitch();
}

QCoro::QmlTask SettingsBridge::runRuDomainRouting()
{
    return m_store.ruDomainRouting();
}

QCoro::QmlTask SettingsBridge::runAutoConnectOnLaunch()
{
    return m_store.autoConnectOnLaunch();
}

QCoro::QmlTask SettingsBridge::runSetRuDomainRouting(bool value)
{
    return m_store.setRuDomainRouting(value);
}

QCoro::QmlTask SettingsBridge::runSetAutoConnectOnLaunch(bool value)
{
    return m_store.setAutoConnectOnLaunch(value);
}

} // namespace qrion
