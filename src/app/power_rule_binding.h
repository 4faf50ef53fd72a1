#pragma once

#include "tunnel/vpn_status.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The power button's rule for QML as `PowerRules`, shared with the tray
// menu so both always agree.
class PowerRuleBinding : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PowerRules)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE bool enabled(bool subscriptionActive, bool busy) const;
    // "none", "connect" or "disconnect".
    Q_INVOKABLE QString action(qrion::VpnStatus status) const;
};

} // namespace qrion
