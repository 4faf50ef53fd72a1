#pragma once

#include "state/node_model.h"

#include <QtQml/qqml.h>

namespace qrion {

// The controller's nodes (`Vpn.nodes`) as a type the module declares, so that the
// tooling checks what the home screens' tile and card read of it.
class QmlNodeModel {
    Q_GADGET
    QML_FOREIGN(qrion::NodeModel)
    QML_ANONYMOUS
};

} // namespace qrion
