#include "state/connection_confirmation.h"

#include <QCoroSignal>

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
    Q_EMIT settled(*m_answer);
}

QCoro::Task<bool> ConnectionConfirmation::result(std::chrono::milliseconds limit)
{
    if (m_answer) {
        const bool answer = *m_answer;
        co_return answer;
    }
    const std::optional<bool> answer = co_await qCoro(this, &ConnectionConfirmation::settled, limit);
    co_return answer.value_or(false);
}

} // namespace qrion
