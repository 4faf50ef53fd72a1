#include "util/async_mutex.h"

namespace qrion {

AsyncMutex::AsyncMutex(QObject *parent) : QObject(parent) {}

bool AsyncMutex::Acquire::await_ready() const noexcept
{
    if (mutex->m_locked)
        return false;
    mutex->m_locked = true;
    return true;
}

void AsyncMutex::Acquire::await_suspend(std::coroutine_handle<> waiter)
{
    mutex->m_waiters.push_back(waiter);
}

std::optional<AsyncMutex::Guard> AsyncMutex::tryLock()
{
    if (m_locked)
        return std::nullopt;
    m_locked = true;
    return std::optional<Guard>(std::in_place, this);
}

void AsyncMutex::unlock()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // Handed straight to the next waiter: it stays locked meanwhile.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    QMetaObject::invokeMethod(this, [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace qrion
