#pragma once

#include <QObject>

namespace qrion {
Q_NAMESPACE

// Tunnel state. The order is part of the contract: screens and stored widget
// state compare against it.
enum class VpnStatus {
    disconnected,
    connecting,
    connected,
    disconnecting,
    error,
};
Q_ENUM_NS(VpnStatus)

} // namespace qrion
