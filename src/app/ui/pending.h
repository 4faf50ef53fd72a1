#pragma once

#include "state/qml_operation.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// How a QML object takes the result of an operation it started:
// `Pending.then(Vpn.runRefresh(), result => …, problem => …)`, the second
// function optional and given the user's text of what went wrong. The
// attached object lives and dies with the object that asked, and keeps the
// functions; an end that comes after that object is gone is dropped, so no
// page has to check whether it is still alive, and no function outlives its
// engine.
class Pending : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Pending is used as an attached object")
    QML_ATTACHED(Pending)
public:
    explicit Pending(QObject *owner);

    static Pending *qmlAttachedProperties(QObject *owner);

    // Calls then with the operation's result, or failed with the text of
    // its problem, while the owner is alive. Without failed a failure is
    // only logged (where it arose).
    Q_INVOKABLE void then(const qrion::QmlOperation &operation, const QJSValue &then,
                          const QJSValue &failed = QJSValue());

private:
    struct Waiting {
        QJSValue then;
        QJSValue failed;
    };

    void deliver(quint64 id, bool succeeded, const QVariant &value);

    QHash<quint64, Waiting> m_waiting;
    quint64 m_nextId = 0;
};

} // namespace qrion
