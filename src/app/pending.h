#pragma once

#include "state/qml_operation.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// How a QML object takes the result of an operation it started:
// `Pending.then(Vpn.runRefresh(), result => …)`. The attached object lives
// and dies with the object that asked, and keeps the function; a result that
// arrives after that object is gone is dropped, so no page has to check
// whether it is still alive, and no function outlives its engine.
class Pending : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Pending is used as an attached object")
    QML_ATTACHED(Pending)
public:
    explicit Pending(QObject *owner);

    static Pending *qmlAttachedProperties(QObject *owner);

    // Calls then with the operation's result while the owner is alive.
    Q_INVOKABLE void then(const qrion::QmlOperation &operation, const QJSValue &then);

private:
    void deliver(quint64 id, const QVariant &result);

    QHash<quint64, QJSValue> m_waiting;
    quint64 m_nextId = 0;
};

} // namespace qrion
