#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>

namespace qrion {

// Lets one coroutine wait for a wake-up call or a time limit, whichever
// comes first, and resumes it exactly once, always from the event loop.
// (QCoro 0.8's signal waits with a limit can resume a waiter twice when the
// signal and the limit meet, so they are not used for this.)
class WakeUp : public QObject {
    Q_OBJECT
public:
    WakeUp();

    // Idempotent. A wake-up before the wait began is kept.
    void wake();
    // True when woken, false when the limit passed first.
    QCoro::Task<bool> wait(std::chrono::milliseconds limit);

private:
    struct Awaiter {
        WakeUp &owner;
        bool await_ready() const noexcept { return owner.m_woken; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept;
        bool await_resume() const noexcept { return owner.m_woken; }
    };

    void resumeOnce();

    QTimer m_limit;
    std::coroutine_handle<> m_waiter;
    bool m_woken = false;
    bool m_resumed = false;
};

} // namespace qrion
