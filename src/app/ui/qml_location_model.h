#pragma once

#include "state/location_model.h"

#include <QtQml/qqml.h>

namespace qrion {

// The controller's location rows (`Vpn.locations`) as a type the module declares, so that the
// tooling checks what the location picker read of it.
class QmlLocationModel {
    Q_GADGET
    QML_FOREIGN(qrion::LocationModel)
    QML_ANONYMOUS
};

} // namespace qrion
