#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>

namespace qrion {

// Lets a coroutine wait until any of several signals fires, with a time
// limit. A signal that fired before the wait began is not lost. The waiter
// is resumed from the event loop, never inside the emitting object's signal,
// so it may destroy that object.
class SignalLatch : public QObject {
    Q_OBJECT
public:
    explicit SignalLatch(QObject *parent = nullptr);

    template <typename Sender, typename Signal>
    void watch(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, this, &SignalLatch::release);
    }

    // True when a watched signal fired (since the last reset), false when
    // the limit passed first.
    QCoro::Task<bool> wait(std::chrono::milliseconds limit);
    void reset() { m_released = false; }
    void release();

private:
    struct Suspension {
        SignalLatch *latch;
        std::chrono::milliseconds limit;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept {}
    };

    void resume(quint64 generation);

    bool m_released = false;
    std::coroutine_handle<> m_waiter;
    quint64 m_generation = 0;
    QTimer m_timer;
};

} // namespace qrion
