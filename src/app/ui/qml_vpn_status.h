#pragma once

#include "tunnel/vpn_status.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qrion::QmlVpnStatus {
Q_NAMESPACE
QML_NAMED_ELEMENT(VpnStatus)

// The tunnel states for QML as `VpnStatus.Connected` and so on. QML finds
// enum values only under capitalised names, and the core's enumerators keep
// their lower-case names, so QML gets this enumeration with the same values:
// the session's `status` compares equal to it, and a typed call such as
// `HomeFormat.statusWord(status)` takes it back as a `VpnStatus`.
enum class Value {
    Disconnected = int(VpnStatus::disconnected),
    Connecting = int(VpnStatus::connecting),
    Connected = int(VpnStatus::connected),
    Disconnecting = int(VpnStatus::disconnecting),
    Error = int(VpnStatus::error),
};
Q_ENUM_NS(Value)

static_assert(int(VpnStatus::error) == 4, "QmlVpnStatus::Value lists every VpnStatus");

} // namespace qrion::QmlVpnStatus
