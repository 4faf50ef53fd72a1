#pragma once

#include <QCoroTask>
#include <QObject>

#include <chrono>

namespace qrion {

// Lets a coroutine wait until any of several signals fires, with a time
// limit. A signal that fired before the wait began is not lost.
class SignalLatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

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

Q_SIGNALS:
    void released();

private:
    bool m_released = false;
};

} // namespace qrion
