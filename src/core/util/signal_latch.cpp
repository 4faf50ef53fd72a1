#include "util/signal_latch.h"

#include <utility>

namespace qrion {

SignalLatch::SignalLatch(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: a limit must never end a step
    // before its time.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { resume(m_generation); });
}

void SignalLatch::release()
{
    // Only the first release of a wait resumes the waiter.
    if (m_released)
        return;
    m_released = true;
    if (!m_waiter)
        return;
    // Posted to this object: dropped if the latch goes away first, ignored
    // if its wait already ended.
    QMetaObject::invokeMethod(this, [this, generation = m_generation] { resume(generation); }, Qt::QueuedConnection);
}

void SignalLatch::resume(quint64 generation)
{
    if (generation != m_generation || !m_waiter)
        return;
    m_timer.stop();
    ++m_generation;
    std::exchange(m_waiter, {}).resume();
}

void SignalLatch::Suspension::await_suspend(std::coroutine_handle<> waiter)
{
    latch->m_waiter = waiter;
    latch->m_timer.start(limit);
}

QCoro::Task<bool> SignalLatch::wait(std::chrono::milliseconds limit)
{
    if (m_released)
        co_return true;
    if (limit.count() <= 0)
        co_return false;
    co_await Suspension{this, limit};
    co_return m_released;
}

} // namespace qrion
