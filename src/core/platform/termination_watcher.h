#pragma once

#include <QObject>

#include <chrono>
#include <memory>

class QAbstractNativeEventFilter;
class QSocketNotifier;

namespace qrion {

class SessionEndHold;

// Turns the system's requests to end the program into one signal, so they
// take the same path as "Выход" (the tunnel comes down first): SIGTERM,
// SIGINT and SIGHUP on Unix, and the end of the session (log-off,
// shut-down) where the session manager reports it. On Windows the end of
// the session is held (SessionEndHold) until quitFinished() or
// `sessionEndLimit`, naming `sessionEndReason` meanwhile. One per program.
class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QString sessionEndReason,
                                std::chrono::milliseconds sessionEndLimit = std::chrono::seconds(15),
                                QObject *parent = nullptr);
    ~TerminationWatcher() override;

    // The quit asked for has finished: the session may end now.
    void quitFinished();

Q_SIGNALS:
    void terminationRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
    SessionEndHold *m_sessionEnd = nullptr;
    std::unique_ptr<QAbstractNativeEventFilter> m_sessionEndFilter;
};

} // namespace qrion
