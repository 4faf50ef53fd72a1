#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <functional>

namespace qrion {

class NoticeDispatcher;
class VpnController;

// The window's life on the desktop: closing it while the tunnel is up only
// hides it (the tray icon stays), closing it otherwise quits; quitting
// first stops the tunnel through the controller whatever runs (a start, a
// retry loop, a block left in force), so no route, rule or process is left
// behind.
class DesktopShell : public QObject {
    Q_OBJECT
public:
    // `trayAvailable` says whether there is a notification area to go back
    // to; without one closing always quits. `quitLimit` bounds the wait for
    // the tunnel to stop.
    DesktopShell(VpnController &controller, QWindow &window, NoticeDispatcher &notices,
                 std::function<bool()> trayAvailable, std::chrono::milliseconds quitLimit = std::chrono::seconds(15),
                 QObject *parent = nullptr);

    // Shows, restores and raises the window.
    void showWindow();
    // The user's stop (waiting at most the limit), then emits finished().
    void quit();
    bool quitting() const { return m_quitting; }

    // A start, a live tunnel or a stop in progress.
    bool tunnelUp() const;

Q_SIGNALS:
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> shutDown();
    // Touches only the controller: the shell may be gone when it resumes.
    static QCoro::Task<> waitUntil(VpnController &controller, std::function<bool()> done,
                                   std::chrono::milliseconds limit);

    VpnController &m_controller;
    QPointer<QWindow> m_window;
    NoticeDispatcher &m_notices;
    std::function<bool()> m_trayAvailable;
    std::chrono::milliseconds m_quitLimit;
    bool m_quitting = false;
    bool m_trayHintShown = false;
};

} // namespace qrion
