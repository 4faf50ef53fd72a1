#pragma once

#include "state/qml_operation.h"
#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qrion {

// Start with the system, as the settings screen sees it. The application
// connects the registry-backed switch with setBackend(); without one the
// switch reads off and a change is refused (so it falls back to off).
class AutostartSetting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    struct Backend {
        std::function<QCoro::Task<bool>()> isEnabled;
        std::function<QCoro::Task<>(bool)> setEnabled;
    };
    static void setBackend(Backend backend);

    // The system's state; false when it cannot be read.
    static QCoro::Task<bool> isEnabled();
    // Asks for the change, then reads the state back: a refused change
    // shows as the old state. A change refused for a reason the user is
    // told (a program folder others can change) fails with it.
    static QCoro::Task<bool> setEnabled(bool value);

    Q_INVOKABLE QmlOperation runIsEnabled();
    Q_INVOKABLE QmlOperation runSetEnabled(bool value);
};

} // namespace qrion
