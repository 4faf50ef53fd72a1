#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "storage/secure_store.h"

#include "state/qml_operation.h"

#include <memory>

namespace qrion {

// The settings screen's handle to the stored switches: each read and write
// is a task that QML continues with `.then(...)`.
class SettingsBinding : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsBridge)
public:
    using QObject::QObject;

    Q_INVOKABLE QmlOperation runKillSwitch();
    Q_INVOKABLE QmlOperation runRuDomainRouting();
    Q_INVOKABLE QmlOperation runAutoConnectOnLaunch();
    Q_INVOKABLE QmlOperation runSetRuDomainRouting(bool value);
    Q_INVOKABLE QmlOperation runSetAutoConnectOnLaunch(bool value);

private:
    // Shared with the reads and writes under way, which may outlive the screen.
    std::shared_ptr<SecureStore> m_store = std::make_shared<SecureStore>();
};

} // namespace qrion
