#include "qml_registration.h"

#include "core_bindings.h"
#include "label_texts.h"
#include "problem_texts.h"
#include "text_catalogue.h"
#include "state/qml_operation.h"

namespace qrion {

void registerQmlTypes(VpnController *controller)
{
    qRegisterMetaType<QmlOperation>();
    // The controller's texts are the screens' words, and every text's plural
    // forms come from the catalogue.
    installTextCatalogue();
    installProblemTexts();
    installLabelTexts();
    VpnBinding::hand(controller);
}

} // namespace qrion
