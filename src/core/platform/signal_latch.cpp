/*
 * Remembers a release in a flag, so a wait() that starts after it succeeds at once.
 */
#include "platform/signal_latch.h"

#include <QCoroSignal>

namespace qrion {

void SignalLatch::release()
{
    m_released = true;
    Q_EMIT released();
}

QCoro::Task<bool> SignalLatch::wait(std::chrono::milliseconds limit)
{
    if (m_released)
        co_return true;
    if (limit.count() <= 0)
        co_return false;
    const auto fired = co_await qCoro(this, &SignalLatch::released, limit);
    // The flag still counts when the timed wait came back empty.
    co_return fired.has_value() || m_released;
}

} // namespace qrion
