#pragma once

#include "tunnel/vpn_status.h"

#include <QString>

#include <optional>

namespace qrion {

class VpnController;

// How the tray icon shows the connection: which picture and which tooltip.
struct TrayPresentation {
    enum class Picture { disconnected, connecting, connected, error };

    Picture picture = Picture::disconnected;
    QString toolTip;

    // Disconnecting counts as a transition, like connecting. The tooltip is
    // "Quellarion — <status>", followed by " · <location>" when known.
    static TrayPresentation of(VpnStatus status, const std::optional<QString> &location);
    static TrayPresentation of(const VpnController &controller);

    // The location the home screen shows: the chosen country, or with
    // automatic choice the exit country once connected and detected.
    static std::optional<QString> currentLocation(const VpnController &controller);
};

} // namespace qrion
