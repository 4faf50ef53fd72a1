#pragma once

class QProcess;

namespace qrion {

// Ties the programs the engine starts (core, bridge, tools) to the
// application's life: when the application ends in any way, a crash
// included, they end with it and free the core's fixed ports. On Windows a
// job object that kills its processes when its last handle closes; on Linux
// the parent-death signal.
class ProcessJob {
public:
    ProcessJob() = delete;

    // Call before `process` is started.
    static void bind(QProcess &process);
};

} // namespace qrion
