#pragma once

#include "state/vpn_controller.h"

#include <QPointer>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace qrion {

// The controller for QML as the singleton `Vpn`, declared in the module so
// that the tooling knows its type. The program makes one controller and
// hands it over through registerQmlTypes() before any QML loads; an engine
// gets the one handed over last when it first reads `Vpn` (a test runner
// gives each test file a new one), and C++ keeps it.
class QmlVpn {
    Q_GADGET
    QML_FOREIGN(qrion::VpnController)
    QML_NAMED_ELEMENT(Vpn)
    QML_SINGLETON

public:
    static void hand(VpnController *controller);
    static VpnController *create(QQmlEngine *, QJSEngine *);

private:
    inline static QPointer<VpnController> s_controller;
};

} // namespace qrion
