#include "platform/termination_watcher.h"

#include "platform/session_end_hold.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// A signal handler may only make async-signal-safe calls: it writes a byte
// to a socket the event loop watches, and the loop does the rest.
int signalSockets[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[1], &byte, 1);
}
#endif

#ifdef Q_OS_WIN
// The end-of-session messages reach every top-level window, the hidden ones
// included. The announcement is answered "yes" at once (a window in the tray
// could not refuse anyway); the end itself is answered once the hold lets
// go, since Windows ends the process right after that answer.
class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    qrion::SessionEndHold *hold = nullptr;
    // The window the reason is registered for: the first one asked.
    HWND window = nullptr;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        if (eventType != "windows_generic_MSG" || !hold
            || (msg->message != WM_QUERYENDSESSION && msg->message != WM_ENDSESSION))
            return false;
        if (msg->message == WM_QUERYENDSESSION) {
            if (!window)
                window = msg->hwnd;
            hold->announce();
            *result = TRUE;
        } else {
            hold->end(msg->wParam != FALSE);
            *result = 0;
        }
        return true;
    }
};
#endif

} // namespace

namespace qrion {

TerminationWatcher::TerminationWatcher(QString sessionEndReason, std::chrono::milliseconds sessionEndLimit,
                                       QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) == 0) {
        ::fcntl(signalSockets[1], F_SETFL, O_NONBLOCK);
        m_notifier = new QSocketNotifier(signalSockets[0], QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            [[maybe_unused]] const ssize_t read = ::read(signalSockets[0], bytes, sizeof bytes);
            Q_EMIT terminationRequested();
        });
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int number : kSignals)
            ::sigaction(number, &action, nullptr);
    }
#endif
#ifdef Q_OS_WIN
    auto filter = std::make_unique<SessionEndFilter>();
    SessionEndFilter *windows = filter.get();
    m_sessionEnd = new SessionEndHold(
        std::move(sessionEndReason),
        {[windows](const QString &reason) {
             ShutdownBlockReasonCreate(windows->window, reinterpret_cast<LPCWSTR>(reason.utf16()));
         },
         [windows] { ShutdownBlockReasonDestroy(windows->window); }},
        sessionEndLimit, this);
    filter->hold = m_sessionEnd;
    QCoreApplication::instance()->installNativeEventFilter(filter.get());
    m_sessionEndFilter = std::move(filter);
#else
    // Elsewhere the session manager waits for the program to end by itself.
    m_sessionEnd =
        new SessionEndHold(std::move(sessionEndReason), {[](const QString &) {}, [] {}}, sessionEndLimit, this);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(application, &QGuiApplication::commitDataRequest, m_sessionEnd, &SessionEndHold::announce);
#endif
    QObject::connect(m_sessionEnd, &SessionEndHold::quitRequested, this, &TerminationWatcher::terminationRequested);
}

void TerminationWatcher::quitFinished()
{
    m_sessionEnd->quitFinished();
}

TerminationWatcher::~TerminationWatcher()
{
    if (m_sessionEndFilter)
        QCoreApplication::instance()->removeNativeEventFilter(m_sessionEndFilter.get());
#ifdef Q_OS_UNIX
    if (m_notifier) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (const int number : kSignals)
            ::sigaction(number, &action, nullptr);
        ::close(signalSockets[0]);
        ::close(signalSockets[1]);
        signalSockets[0] = signalSockets[1] = -1;
    }
#endif
}

} // namespace qrion
