#pragma once

#include "tunnel/vpn_status.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The screens' computed texts, for QML as `HomeFormat`.
class HomeFormatBinding : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeFormat)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString speed(qint64 bytesPerSecond) const;
    Q_INVOKABLE QString expiryDate(const QDateTime &expiresAt) const;
    // An invalid `expiresAt` means the subscription has no expiry.
    Q_INVOKABLE QString subscriptionSubtitle(const QDateTime &expiresAt, int locations) const;
    Q_INVOKABLE QString statusWord(qrion::VpnStatus status) const;
};

} // namespace qrion
