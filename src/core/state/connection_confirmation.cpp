#include "state/connection_confirmation.h"

namespace qrion {

ConnectionConfirmation::ConnectionConfirmation(VpnTunnel &tunnel)
{
    tunnel.onStatus(this, [this](VpnStatus status) { onStatus(status); });
}

void ConnectionConfirmation::onStatus(VpnStatus status)
{
    if (m_answer)
        return;
    if (status == VpnStatus::connected)
        m_answer = true;
    else if (m_started && (status == VpnStatus::disconnected || status == VpnStatus::error))
        m_answer = false;
    else
        return;
    m_answered.release();
}

QCoro::Task<bool> ConnectionConfirmation::result(std::chrono::milliseconds limit)
{
    co_await m_answered.wait(limit);
    const bool confirmed = m_answer.value_or(false);
    co_return confirmed;
}

} // namespace qrion
