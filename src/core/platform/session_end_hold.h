#pragma once

#include <QObject>
#include <QEventLoop>
#include <QString>

#include <chrono>
#include <functional>

namespace qrion {

// Holds the end of the session until the tunnel is down, the way Windows
// lets a program in the tray do it: it cannot refuse the end (a program
// without a visible window is not asked), but it may name a reason that
// keeps Windows waiting, and Windows ends the process as soon as the
// end-of-session message is answered. So the reason is shown and the clean
// quit asked for when the end is announced, and the answer to the end
// itself waits until that quit has finished or the limit has passed.
class SessionEndHold : public QObject {
    Q_OBJECT
public:
    // Shows and withdraws the reason (ShutdownBlockReasonCreate and
    // ShutdownBlockReasonDestroy on Windows).
    struct Reason {
        std::function<void(const QString &)> show;
        std::function<void()> withdraw;
    };

    // `text` is what Windows shows in its list of programs that hold the end.
    SessionEndHold(QString text, Reason reason, std::chrono::milliseconds limit, QObject *parent = nullptr);

    // The session is about to end: shows the reason and asks for the quit
    // (once, however many windows pass the announcement on).
    void announce();
    // The session ends (`ending`) or goes on. Ending, it returns only once
    // the quit has finished or the limit has passed, running the event loop
    // meanwhile; either way the reason is withdrawn. A copy of the message
    // that arrives while one waits returns at once.
    void end(bool ending);
    // The clean quit has finished: everything is down.
    void quitFinished();

    bool held() const { return m_held; }

Q_SIGNALS:
    void quitRequested();

private:
    QString m_text;
    Reason m_reason;
    std::chrono::milliseconds m_limit;
    bool m_held = false;
    bool m_quitFinished = false;
    QEventLoop *m_waiting = nullptr;
};

} // namespace qrion
