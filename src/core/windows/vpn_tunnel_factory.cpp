#include "windows/vpn_tunnel_factory.h"

#include "config/app_config.h"
#include "storage/secure_store.h"

namespace qrion {
namespace {

// A flag the store cannot read fails the start that asks for it.
QCoro::Task<std::optional<bool>> storedKillSwitch(std::shared_ptr<SecureStore> store)
{
    co_return co_await store->killSwitch();
}

} // namespace

std::unique_ptr<DesktopXrayTunnel> createVpnTunnel()
{
    auto store = std::make_shared<SecureStore>();
    auto tunnel = std::make_unique<DesktopXrayTunnel>([store] { return storedKillSwitch(store); },
                                                      AppConfig::instance());
    // The removal itself waits until the window is up; the tools it runs
    // would only delay the first frame.
    tunnel->reserveLeftoverRemoval();
    return tunnel;
}

} // namespace qrion
