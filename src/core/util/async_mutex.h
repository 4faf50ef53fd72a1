#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <deque>
#include <optional>
#include <utility>

namespace qrion {

// Lets coroutines take turns: `co_await mutex.lock()` gives a guard that
// holds the mutex until it goes. Waiters get it in the order they asked,
// each resumed from the event loop, never inside the releasing call.
// Waiters still queued when the mutex goes away are never resumed.
class AsyncMutex : public QObject {
    Q_OBJECT
public:
    class Guard {
    public:
        explicit Guard(AsyncMutex *mutex) : m_mutex(mutex) {}
        Guard(Guard &&other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        Guard &operator=(Guard &&) = delete;
        ~Guard()
        {
            if (m_mutex)
                m_mutex->unlock();
        }

    private:
        // A guard may outlive its mutex when the owner goes while a
        // coroutine holding the turn is still unwinding.
        QPointer<AsyncMutex> m_mutex;
    };

    struct Acquire {
        AsyncMutex *mutex;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Guard await_resume() const noexcept { return Guard(mutex); }
    };

    explicit AsyncMutex(QObject *parent = nullptr);

    Acquire lock() { return Acquire{this}; }
    // The guard at once when the mutex is free; nothing when it is held.
    std::optional<Guard> tryLock();
    bool isLocked() const { return m_locked; }

private:
    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace qrion
