#include "platform/wake_up.h"

namespace qrion {

WakeUp::WakeUp()
{
    m_limit.setSingleShot(true);
    QObject::connect(&m_limit, &QTimer::timeout, this, [this] { resumeOnce(); });
}

void WakeUp::wake()
{
    if (m_woken)
        return;
    m_woken = true;
    m_limit.stop();
    if (m_waiter) {
        // Queued to this object: dropped if the waiter's frame (and with it
        // this object) is gone before the loop gets there.
        QMetaObject::invokeMethod(this, [this] { resumeOnce(); }, Qt::QueuedConnection);
    }
}

void WakeUp::resumeOnce()
{
    if (m_resumed || !m_waiter)
        return;
    m_resumed = true;
    m_limit.stop();
    m_waiter.resume();
}

void WakeUp::Awaiter::await_suspend(std::coroutine_handle<> waiter) noexcept
{
    owner.m_waiter = waiter;
    owner.m_limit.start();
}

QCoro::Task<bool> WakeUp::wait(std::chrono::milliseconds limit)
{
    if (m_woken)
        co_return true;
    m_limit.setInterval(limit);
    const bool woken = co_await Awaiter{*this};
    co_return woken;
}

} // namespace qrion
