/*
 * Does the set-up QML relies on: the operation's metatype, the text tables, then the two singleton
 * objects.
 */
#include "qml_registration.h"

#include "backend/legal_texts.h"
#include "label_texts.h"
#include "problem_texts.h"
#include "state/vpn_controller.h"

#include <QQmlEngine>

namespace qrion {

void registerQmlTypes(VpnController *controller)
{
    qRegisterMetaType<QmlOperation>();
    // The controller's texts are the screens' words.
    installProblemTexts();
    installLabelTexts();
    // The engine does not take ownership of a registered instance, so the controller must outlive
    // the QML that uses it.
    qmlRegisterSingletonInstance("Quellarion", 1, 0, "Vpn", controller);
    qmlRegisterSingletonInstance("Quellarion", 1, 0, "LegalTexts", &LegalTexts::instance());
}

} // namespace qrion
