#pragma once

#include "tunnel/vpn_status.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The tunnel states by name for QML as `VpnStatus`, so screens compare
// `status === VpnStatus.connected` rather than numbers. QML looks enum
// values up only under capitalised names, hence plain constants here.
class VpnStatusNames : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VpnStatus)
    QML_SINGLETON
    Q_PROPERTY(int disconnected READ disconnected CONSTANT)
    Q_PROPERTY(int connecting READ connecting CONSTANT)
    Q_PROPERTY(int connected READ connected CONSTANT)
    Q_PROPERTY(int disconnecting READ disconnecting CONSTANT)
    Q_PROPERTY(int error READ error CONSTANT)

public:
    using QObject::QObject;

    static int disconnected() { return int(VpnStatus::disconnected); }
    static int connecting() { return int(VpnStatus::connecting); }
    static int connected() { return int(VpnStatus::connected); }
    static int disconnecting() { return int(VpnStatus::disconnecting); }
    static int error() { return int(VpnStatus::error); }
};

} // namespace qrion
