#pragma once

#include "state/plan_model.h"

#include <QtQml/qqml.h>

namespace qrion {

// The controller's plan rows (`Vpn.plans`) as a type the module declares:
// the tooling learns a core type only when a declaration names it, and
// then checks what the plans screen reads of it.
class QmlPlanModel {
    Q_GADGET
    QML_FOREIGN(qrion::PlanModel)
    QML_ANONYMOUS
};

} // namespace qrion
