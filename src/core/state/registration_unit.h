#pragma once

#include <QObject>

#include <exception>

namespace qrion {

// The outcome of one registration run, shared between the run and whoever
// waits for it with a limit: the run may outlive the wait.
class RegistrationUnit : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr failure;

Q_SIGNALS:
    void finished();
};

} // namespace qrion
