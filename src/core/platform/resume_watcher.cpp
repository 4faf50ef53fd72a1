#include "platform/resume_watcher.h"

#if defined(Q_OS_WIN)
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <QTimer>

#include <chrono>
#include <time.h>
#endif

namespace qrion {
namespace {

#if defined(Q_OS_WIN)

// The resume broadcast reaches every top-level window, the application's
// hidden ones included; each copy passes through here.
class HostResumeWatcher : public ResumeWatcher, private QAbstractNativeEventFilter {
public:
    HostResumeWatcher()
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }

    ~HostResumeWatcher() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType == "windows_generic_MSG") {
            const MSG *msg = static_cast<const MSG *>(message);
            if (msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMRESUMEAUTOMATIC)
                Q_EMIT resumed();
        }
        return false;
    }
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
