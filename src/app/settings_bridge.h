#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "services/secure_store.h"

#include <QCoroQmlTask>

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
    // Its operations run on this object, so it lives as long as the bridge.
    SecureStore m_store;
};

} // namespace qrion
