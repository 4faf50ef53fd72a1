#include "windows/vpn_tunnel_factory.h"

#include "config/app_config.h"
#include "windows/desktop_xray_tunnel.h"
#include "storage/secure_store.h"

namespace qrion {
namespace {

// A flag the store cannot read fails the start that asks for it.
QCoro::Task<std::optional<bool>> storedKillSwitch(std::shared_ptr<SecureStore> store)
{
    co_return co_await store->killSwitch();
}

} // namespace

std::unique_ptr<VpnTunnel> createVpnTunnel()
{
    auto store = std::make_shared<SecureStore>();
    auto tunnel = std::make_unique<DesktopXrayTunnel>([store] { return storedKillSwitch(store); },
                                                      AppConfig::instance());
    QCoro::connect(tunnel->removeLeftoverRules(), tunnel.get(), [] {});
    return tunnel;
}

} // namespace qrion
