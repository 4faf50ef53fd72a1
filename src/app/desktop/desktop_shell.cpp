#include "desktop_shell.h"

#include "util/signal_latch.h"
#include "state/notice_dispatcher.h"
#include "state/vpn_controller.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QLoggingCategory>

namespace qrion {

namespace {

Q_LOGGING_CATEGORY(lcShell, "qrion.shell")

} // namespace

DesktopShell::DesktopShell(VpnController &controller, QWindow &window, NoticeDispatcher &notices,
                           std::function<bool()> trayAvailable, std::chrono::milliseconds quitLimit, QObject *parent)
    : QObject(parent),
      m_controller(controller),
      m_window(&window),
      m_notices(notices),
      m_trayAvailable(std::move(trayAvailable)),
      m_quitLimit(quitLimit)
{
    window.installEventFilter(this);
}

bool DesktopShell::tunnelUp() const
{
    const ConnectionSession &session = *m_controller.session();
    const VpnStatus status = session.status();
    return session.busy() || status == VpnStatus::connecting || status == VpnStatus::connected
        || status == VpnStatus::disconnecting;
}

void DesktopShell::showWindow()
{
    if (!m_window)
        return;
    m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    qCDebug(lcShell) << "window shown";
}

void DesktopShell::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    m_controller.launch(shutDown());
}

bool DesktopShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    event->ignore();
    if (!m_quitting && tunnelUp() && m_trayAvailable && m_trayAvailable()) {
        m_window->hide();
        if (!m_trayHintShown) {
            m_trayHintShown = true;
            m_notices.post(tr("Quellarion продолжает работать в трее и держит VPN включённым. Чтобы выйти, "
                              "выбери «Выход» в меню значка."));
        }
    } else {
        quit();
    }
    return true;
}

QCoro::Task<> DesktopShell::waitUntil(VpnController &controller, std::function<bool()> done,
                                      std::chrono::milliseconds limit)
{
    SignalLatch latch;
    latch.watch(&controller, &VpnController::changed);
    const QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired()) {
        latch.reset();
        const std::chrono::milliseconds left(std::max<qint64>(1, deadline.remainingTime()));
        co_await latch.wait(left);
    }
}

QCoro::Task<> DesktopShell::shutDown()
{
    // A session end past its limit destroys the shell while this still
    // waits: after the wait only the controller, which outlives it, is
    // touched until the shell is known to be there.
    const QPointer<DesktopShell> self(this);
    VpnController &controller = m_controller;
    ConnectionSession &session = *controller.session();
    // The user's stop ends whatever runs, a start or a retry loop included,
    // and lifts a block left in force: nothing of ours outlives the quit.
    if (session.stopNeeded()) {
        controller.launch(session.disconnect());
        co_await waitUntil(
            controller, [&session] { return !session.stopNeeded(); }, m_quitLimit);
    }
    if (!self)
        co_return;
    if (session.stopNeeded())
        qCWarning(lcShell) << "quitting although the tunnel did not stop in time";
    Q_EMIT finished();
}

} // namespace qrion
