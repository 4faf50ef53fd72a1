#include "platform/termination_watcher.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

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

} // namespace

namespace qrion {

TerminationWatcher::TerminationWatcher(QObject *parent) : QObject(parent)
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
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
#ifdef Q_OS_WIN
            // Windows ends the process as soon as the session ends: the end
            // is held back until the tunnel is down, and the program quits
            // by itself right after.
            manager.cancel();
#else
            Q_UNUSED(manager);
#endif
            Q_EMIT terminationRequested();
        });
    }
}

TerminationWatcher::~TerminationWatcher()
{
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
