#include "tunnel/vpn_tunnel.h"

namespace qrion {

VpnTunnel::VpnTunnel(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<VpnStatus>();
    qRegisterMetaType<VpnStats>();
}

VpnTunnel::~VpnTunnel() = default;

QCoro::Task<bool> VpnTunnel::checkHealth()
{
    co_return true;
}

QCoro::Task<bool> VpnTunnel::checkThroughput()
{
    co_return true;
}

QCoro::Task<bool> VpnTunnel::repinRoutes()
{
    co_return false;
}

void VpnTunnel::setStatsWanted(StatsConsumer consumer, bool wanted)
{
    if (statsWanted(consumer) == wanted)
        return;
    if (wanted)
        m_statsUnwanted.erase(consumer);
    else
        m_statsUnwanted.insert(consumer);
    statsDemandChanged();
}

void VpnTunnel::reportStatus(VpnStatus status)
{
    m_status = status;
    Q_EMIT statusStream(status);
}

void VpnTunnel::reportStats(const VpnStats &stats)
{
    Q_EMIT statsStream(stats);
}

} // namespace qrion
