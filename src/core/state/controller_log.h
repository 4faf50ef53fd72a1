#pragma once

#include <QObject>
#include <QString>

namespace qrion {

// Writes the controller's connection status and error messages to the log
// as they change, so the log shows what the user saw and when. It reads the
// controller's `status` and `error` properties through their notify
// signals, whatever those are called.
class ControllerLog : public QObject {
    Q_OBJECT
public:
    explicit ControllerLog(QObject &controller, QObject *parent = nullptr);

private Q_SLOTS:
    void check();

private:
    QObject &m_controller;
    QString m_status;
    QString m_error;
};

} // namespace qrion
