#include "windows/desktop_xray_tunnel.h"

#include "windows/desktop_tun.h"
#include "windows/socks_health_check.h"
#include "util/log_categories.h"

namespace qrion {
namespace {

// More than the 15-20 KB after which inspecting networks are known to stall
// connections to foreign servers.
constexpr qint64 kThroughputProbeBytes = 64 * 1024;

} // namespace

QCoro::Task<bool> DesktopXrayTunnel::checkHealth()
{
    if (currentStatus() != VpnStatus::connected)
        co_return true;
    co_return co_await SocksHealthCheck::passes(m_ports.socks, m_account, m_config.connectivityCheckUrl,
                                                m_timings.healthCheckLimit);
}

QCoro::Task<bool> DesktopXrayTunnel::checkThroughput()
{
    if (currentStatus() != VpnStatus::connected)
        co_return true;
    co_return co_await SocksHealthCheck::downloads(m_ports.socks, m_account, m_config.throughputProbeUrl,
                                                   kThroughputProbeBytes, m_timings.throughputProbeLimit);
}

QCoro::Task<bool> DesktopXrayTunnel::repinRoutes()
{
    // The firewall's node rules name addresses, not gateways: they stay.
    const QPointer<DesktopTun> tun = m_tun;
    if (!tun || currentStatus() != VpnStatus::connected)
        co_return false;
    try {
        co_return co_await tun->repin();
    } catch (const std::exception &error) {
        qCWarning(lcTunnel) << "node routes could not be moved:" << error.what();
    }
    co_return false;
}

} // namespace qrion
