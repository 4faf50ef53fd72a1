#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The check of the e-mail address a card payment's receipt goes to, for QML
// as `ReceiptEmail`.
class ReceiptEmail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // One "@" with something before it, a dot with something on both sides
    // after it, and no white space anywhere.
    Q_INVOKABLE static bool looksLikeEmail(const QString &text);
};

} // namespace qrion
