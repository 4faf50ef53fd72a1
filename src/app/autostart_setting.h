#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qrion {

// Start with the system, as the settings screen sees it. The platform
// connects the real registry-backed switch with setBackend(); until then
// the switch reads off and a change is refused (so it falls back to off).
class AutostartSetting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    struct Backend {
        std::function<bool()> isEnabled;
        std::function<void(bool)> setEnabled;
    };
    static void setBackend(Backend backend);

    Q_INVOKABLE bool isEnabled() const;
    Q_INVOKABLE void setEnabled(bool value);
};

} // namespace qrion
