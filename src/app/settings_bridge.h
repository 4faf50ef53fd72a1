#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "storage/secure_store.h"

#include <QCoroQmlTask>

#include <memory>

namespace qrion {

// The settings screen's handle to the stored switches: each read and write
// is a task that QML continues with `.then(...)`.
class SettingsBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    Q_INVOKABLE QCoro::QmlTask runKillSwitch();
    Q_INVOKABLE QCoro::QmlTask runRuDomainRouting();
    Q_INVOKABLE QCoro::QmlTask runAutoConnectOnLaunch();
    Q_INVOKABLE QCoro::QmlTask runSetRuDomainRouting(bool value);
    Q_INVOKABLE QCoro::QmlTask runSetAutoConnectOnLaunch(bool value);

private:
    // Shared with the reads and writes under way, which may outlive the screen.
    std::shared_ptr<SecureStore> m_store = std::make_shared<SecureStore>();
};

} // namespace qrion
