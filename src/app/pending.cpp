/*
 * Parks each QML callback in a hash under a fresh id, hands the operation a guarded pointer with
 * that id, and looks the function up again when the result comes.
 */
#include "pending.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQmlInfo>

namespace qrion {

Pending::Pending(QObject *owner) : QObject(owner) {}

Pending *Pending::qmlAttachedProperties(QObject *owner)
{
    return new Pending(owner);
}

void Pending::then(const QmlOperation &operation, const QJSValue &then)
{
    if (!then.isCallable()) {
        qmlWarning(parent()) << "Pending.then needs a function";
        return;
    }
    const quint64 id = m_nextId++;
    m_waiting.insert(id, then);
    // The entry is stored before this call, so a callback run at once would already find it.
    operation.whenDone([self = QPointer<Pending>(this), id](const QVariant &result) {
        if (self)
            self->deliver(id, result);
    });
}

void Pending::deliver(quint64 id, const QVariant &result)
{
    // take() removes the entry before the call, so a function runs at most once; an id no longer
    // there gives an undefined value.
    const QJSValue then = m_waiting.take(id);
    QJSEngine *engine = qjsEngine(parent());
    if (!engine)
        return;
    const QJSValue outcome = then.call({engine->toScriptValue(result)});
    if (outcome.isError())
        qmlWarning(parent()) << outcome.toString();
}

} // namespace qrion
