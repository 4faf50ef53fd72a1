#pragma once

#include <QCoroTask>

#include <chrono>

class QProcess;

namespace qrion {

// Waits, within a limit, for a process to start or to end. QCoro's timed
// process waits are not used: their handler is queued to the process, so a
// signal that comes as the limit passes can still run it after the wait
// has ended and its frame is gone, while the process lives on.
class ProcessWait {
public:
    ProcessWait() = delete;

    // True once the process runs; false when it failed to start or the
    // limit passed first.
    static QCoro::Task<bool> started(QProcess *process, std::chrono::milliseconds limit);
    // True once the process has ended (at once when it is not running);
    // false when the limit passed first.
    static QCoro::Task<bool> finished(QProcess *process, std::chrono::milliseconds limit);
};

} // namespace qrion
