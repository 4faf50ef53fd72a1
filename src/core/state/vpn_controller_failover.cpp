#include "state/vpn_controller.h"

namespace qrion {

// Exit tracking and failover arrive with the failover flows; the status
// listener already calls these at the right moments.

void VpnController::startExitTracking() {}

void VpnController::stopExitTracking()
{
    if (m_exitTimer)
        m_exitTimer->stop();
    m_pendingExitUri.reset();
    m_pendingExitHits = 0;
}

void VpnController::onUnexpectedDrop(VpnStatus) {}

} // namespace qrion
