#pragma once

#include "state/session_phase.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The power button's rule for QML as `PowerRules`, shared with the tray
// menu so both always agree. Actions are "none", "connect" or "disconnect".
class PowerRuleBinding : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PowerRules)
    QML_SINGLETON

public:
    using QObject::QObject;

    // `phase` is the session's phase as QML holds it, a number.
    Q_INVOKABLE QString action(int phase, bool trafficBlocked) const;
    Q_INVOKABLE bool enabled(const QString &action, bool subscriptionActive, bool busy) const;
};

} // namespace qrion
