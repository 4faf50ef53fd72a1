#include "windows/process_wait.h"

#include "util/signal_latch.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace qrion {

QCoro::Task<bool> ProcessWait::started(QProcess *process, std::chrono::milliseconds limit)
{
    SignalLatch latch;
    latch.watch(process, &QProcess::started);
    latch.watch(process, &QProcess::errorOccurred);
    if (process->state() == QProcess::Starting)
        co_await latch.wait(limit);
    co_return process->state() == QProcess::Running;
}

QCoro::Task<bool> ProcessWait::finished(QProcess *process, std::chrono::milliseconds limit)
{
    SignalLatch latch;
    latch.watch(process, &QProcess::finished);
    latch.watch(process, &QProcess::errorOccurred);
    const QDeadlineTimer deadline(limit);
    // A crash reports an error before it finishes: the wait goes on to the end.
    while (process->state() != QProcess::NotRunning) {
        latch.reset();
        if (!co_await latch.wait(std::chrono::milliseconds(deadline.remainingTime())))
            break;
    }
    co_return process->state() == QProcess::NotRunning;
}

} // namespace qrion
