#include "platform/resume_watcher.h"

#if defined(Q_OS_WIN)
#include <QLoggingCategory>
#include <QMetaObject>

#include <windows.h>
#include <powrprof.h>
#elif defined(Q_OS_LINUX)
#include <QTimer>

#include <chrono>
#include <time.h>
#endif

namespace qrion {
namespace {

#if defined(Q_OS_WIN)

Q_LOGGING_CATEGORY(lcResume, "qrion.resume", QtInfoMsg)

// The power manager calls back on a system thread; the signal goes out on
// the watcher's own.
class HostResumeWatcher : public ResumeWatcher {
public:
    HostResumeWatcher()
    {
        DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS parameters{&onPower, this};
        if (PowerRegisterSuspendResumeNotification(DEVICE_NOTIFY_CALLBACK, &parameters, &m_registration)
            != ERROR_SUCCESS) {
            qCWarning(lcResume) << "resume notifications unavailable";
            m_registration = nullptr;
        }
    }

    ~HostResumeWatcher() override
    {
        if (m_registration)
            PowerUnregisterSuspendResumeNotification(m_registration);
    }

private:
    static ULONG CALLBACK onPower(PVOID context, ULONG type, PVOID)
    {
        if (type == PBT_APMRESUMEAUTOMATIC) {
            auto *self = static_cast<HostResumeWatcher *>(context);
            QMetaObject::invokeMethod(self, [self] { Q_EMIT self->resumed(); }, Qt::QueuedConnection);
        }
        return ERROR_SUCCESS;
    }

    HPOWERNOTIFY m_registration = nullptr;
};

#elif defined(Q_OS_LINUX)

// The monotonic clock stands still while the machine sleeps and the boot
// clock does not; a look that finds the gap between them grown by more than
// a second finds a sleep behind it. One coarse timer, nothing else.
class HostResumeWatcher : public ResumeWatcher {
public:
    HostResumeWatcher() : m_gap(gap())
    {
        auto *timer = new QTimer(this);
        timer->setTimerType(Qt::VeryCoarseTimer);
        QObject::connect(timer, &QTimer::timeout, this, [this] {
            const std::chrono::nanoseconds now = gap();
            if (now - m_gap > std::chrono::seconds(1))
                Q_EMIT resumed();
            m_gap = now;
        });
        timer->start(std::chrono::seconds(10));
    }

private:
    static std::chrono::nanoseconds gap()
    {
        timespec boot{};
        timespec monotonic{};
        clock_gettime(CLOCK_BOOTTIME, &boot);
        clock_gettime(CLOCK_MONOTONIC, &monotonic);
        return std::chrono::seconds(boot.tv_sec - monotonic.tv_sec)
            + std::chrono::nanoseconds(boot.tv_nsec - monotonic.tv_nsec);
    }

    std::chrono::nanoseconds m_gap;
};

#else

class HostResumeWatcher : public ResumeWatcher {};

#endif

} // namespace

std::unique_ptr<ResumeWatcher> ResumeWatcher::create()
{
    return std::make_unique<HostResumeWatcher>();
}

} // namespace qrion
