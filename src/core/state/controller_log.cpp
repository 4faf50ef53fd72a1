/*
 * Looks up `status` and `error` by name through the meta-object system, so the controller's
 * concrete class need not be known here. The constructor ties both notify signals to one slot,
 * which compares the current values with the last ones seen; a signal that changes neither value
 * writes nothing.
 */
#include "state/controller_log.h"

#include "util/log_categories.h"

#include <QMetaProperty>

namespace qrion {

ControllerLog::ControllerLog(QObject &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{
    const QMetaObject *meta = controller.metaObject();
    // The slot is found by its signature text, so renaming check() means changing this string too.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("check()"));
    for (const char *name : {"status", "error"}) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        if (property.hasNotifySignal())
            QObject::connect(&controller, property.notifySignal(), this, slot);
    }
    // Records the state found at construction, before any signal arrives.
    check();
}

void ControllerLog::check()
{
    const QMetaProperty statusProperty =
        m_controller.metaObject()->property(m_controller.metaObject()->indexOfProperty("status"));
    const QVariant statusValue = statusProperty.read(&m_controller);
    // valueToKey() gives null for a value without an enumerator; the variant's own string is used
    // then.
    const char *key = statusProperty.isEnumType() ? statusProperty.enumerator().valueToKey(statusValue.toInt()) : nullptr;
    const QString status = key ? QString::fromLatin1(key) : statusValue.toString();
    if (status != m_status) {
        m_status = status;
        qCInfo(lcController).noquote() << "status:" << status;
    }
    const QString error = m_controller.property("error").toString();
    if (error != m_error) {
        // A cleared error is remembered too, so the same message is logged again when it returns.
        m_error = error;
        if (!error.isEmpty())
            qCWarning(lcController).noquote() << "error shown:" << error;
    }
}

} // namespace qrion
