/*
 * Gives the QML engine objects that C++ made and goes on owning.
 */
#include "core_bindings.h"

#include <QJSEngine>

namespace qrion {

void VpnBinding::hand(VpnController *controller)
{
    s_controller = controller;
}

VpnController *VpnBinding::create(QQmlEngine *, QJSEngine *)
{
    // Also null when the controller handed over has since been destroyed, as QPointer clears
    // itself.
    if (!s_controller)
        qFatal("QML reads Vpn before registerQmlTypes() handed the controller over");
    // Without this the engine would count the singleton as its own and delete it.
    QJSEngine::setObjectOwnership(s_controller, QJSEngine::CppOwnership);
    return s_controller;
}

LegalTexts *LegalTextsBinding::create(QQmlEngine *, QJSEngine *)
{
    LegalTexts *texts = &LegalTexts::instance();
    QJSEngine::setObjectOwnership(texts, QJSEngine::CppOwnership);
    return texts;
}

} // namespace qrion
