#pragma once

#include <QObject>

class QSocketNotifier;

namespace qrion {

// Turns the system's requests to end the program into one signal, so they
// take the same path as "Выход" (the tunnel comes down first): SIGTERM,
// SIGINT and SIGHUP on Unix, and the end of the session (log-off,
// shut-down) where the session manager reports it. One per program.
class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject *parent = nullptr);
    ~TerminationWatcher() override;

Q_SIGNALS:
    void terminationRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace qrion
