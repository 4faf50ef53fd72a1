/*
 * Keeps the controller last handed over and gives it to each engine that asks, without passing on
 * ownership.
 */
#include "qml_vpn.h"

#include <QJSEngine>

namespace qrion {

void QmlVpn::hand(VpnController *controller)
{
    s_controller = controller;
}

VpnController *QmlVpn::create(QQmlEngine *, QJSEngine *)
{
    if (!s_controller)
        qFatal("QML reads Vpn before registerQmlTypes() handed the controller over");
    QJSEngine::setObjectOwnership(s_controller, QJSEngine::CppOwnership);
    return s_controller;
}

} // namespace qrion
