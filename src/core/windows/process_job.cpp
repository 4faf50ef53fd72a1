#include "windows/process_job.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace qrion {

#ifdef Q_OS_WIN
namespace {

// Never closed by hand: the system closes it when the application ends,
// and closing it kills every process assigned to it.
HANDLE applicationJob()
{
    static const HANDLE job = [] {
        HANDLE handle = CreateJobObjectW(nullptr, nullptr);
        if (handle) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
        }
        return handle;
    }();
    return job;
}

} // namespace
#endif

void ProcessJob::bind(QProcess &process)
{
#ifdef Q_OS_WIN
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        const HANDLE job = applicationJob();
        const HANDLE child =
            OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.processId()));
        if (job && child)
            AssignProcessToJobObject(job, child);
        if (child)
            CloseHandle(child);
    });
#elif defined(Q_OS_LINUX)
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the signal was armed.
        if (::getppid() != parent)
            ::_exit(1);
    });
#else
    Q_UNUSED(process);
#endif
}

} // namespace qrion
