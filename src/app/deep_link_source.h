#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// Deep links as the host bridge hands them in: the start-up link once, and
// `received` for links that arrive later.
class DeepLinkSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Hands the handler to the bridge and answers the start-up link ("" for none).
    Q_INVOKABLE QString start();

Q_SIGNALS:
    void received(const QString &text);
};

} // namespace qrion
