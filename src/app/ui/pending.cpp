/*
 * Registers the callbacks of an operation under a number and calls the matching one when it ends.
 * The operation holds only that number and a guarded pointer, while the functions stay in this
 * object and go away with it.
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

void Pending::then(const QmlOperation &operation, const QJSValue &then, const QJSValue &failed)
{
    if (!then.isCallable() || !(failed.isUndefined() || failed.isCallable())) {
        qmlWarning(parent()) << "Pending.then needs a function, and a function or nothing for failures";
        return;
    }
    const quint64 id = m_nextId++;
    m_waiting.insert(id, {then, failed});
    // Becomes null when this object is destroyed, so a late end does nothing.
    const QPointer<Pending> self(this);
    operation.whenDone(
        [self, id](const QVariant &result) {
            if (self)
                self->deliver(id, true, result);
        },
        [self, id](const Problem &problem) {
            if (self)
                self->deliver(id, false, problem.text());
        });
}

void Pending::deliver(quint64 id, bool succeeded, const QVariant &value)
{
    // Taken out before the call, so each entry is delivered once and the function may itself start
    // another wait.
    const Waiting waiting = m_waiting.take(id);
    const QJSValue &function = succeeded ? waiting.then : waiting.failed;
    QJSEngine *engine = qjsEngine(parent());
    if (!engine || !function.isCallable())
        return;
    const QJSValue outcome = function.call({engine->toScriptValue(value)});
    if (outcome.isError())
        qmlWarning(parent()) << outcome.toString();
}

} // namespace qrion
