#pragma once

#include "state/connection_session.h"

#include <QtQml/qqml.h>

namespace qrion {

// The controller's connection (`Vpn.session`) as a type the module declares, so that the
// tooling checks what the screens read of it and call on it.
class QmlConnectionSession {
    Q_GADGET
    QML_FOREIGN(qrion::ConnectionSession)
    QML_ANONYMOUS
};

} // namespace qrion
