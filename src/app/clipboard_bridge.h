#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The system clipboard for QML (`Clipboard.setText(...)`).
class ClipboardBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Clipboard)
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE void setText(const QString &text);
    Q_INVOKABLE QString text() const;
};

} // namespace qrion
