#include "windows/vpn_tunnel_factory.h"

#include "config/app_config.h"
#include "windows/desktop_ipv6_guard.h"
#include "windows/desktop_kill_switch.h"
#include "windows/desktop_xray_tunnel.h"
#include "storage/secure_store.h"

#include <QLoggingCategory>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcFactory, "qrion.tunnel", QtInfoMsg)

QCoro::Task<std::optional<bool>> storedKillSwitch(std::shared_ptr<SecureStore> store)
{
    try {
        co_return co_await store->killSwitch();
    } catch (const std::exception &error) {
        qCWarning(lcFactory) << "kill-switch flag unreadable:" << error.what();
        co_return std::nullopt;
    }
}

// Rules an earlier run could not remove (a crash, a power cut).
QCoro::Task<> removeLeftoverRules()
{
    co_await DesktopKillSwitch::disengage();
    co_await DesktopIpv6Guard::disengage();
}

} // namespace

std::unique_ptr<VpnTunnel> createVpnTunnel()
{
    auto store = std::make_shared<SecureStore>();
    auto tunnel = std::make_unique<DesktopXrayTunnel>([store] { return storedKillSwitch(store); },
                                                      AppConfig::instance());
    QCoro::connect(removeLeftoverRules(), tunnel.get(), [] {});
    return tunnel;
}

} // namespace qrion
