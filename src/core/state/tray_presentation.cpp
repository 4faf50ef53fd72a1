#include "state/tray_presentation.h"

#include "subscription/countries.h"
#include "state/label.h"
#include "state/vpn_controller.h"

namespace qrion {

TrayPresentation TrayPresentation::of(VpnStatus status, const std::optional<QString> &location)
{
    TrayPresentation result;
    switch (status) {
    case VpnStatus::disconnected:
        result.picture = Picture::disconnected;
        break;
    case VpnStatus::connecting:
        result.picture = Picture::connecting;
        break;
    case VpnStatus::connected:
        result.picture = Picture::connected;
        break;
    case VpnStatus::disconnecting:
        result.picture = Picture::connecting;
        break;
    case VpnStatus::error:
        result.picture = Picture::error;
        break;
    }
    result.toolTip = QStringLiteral("Quellarion — ") + Label::statusWord(status).text();
    if (location && !location->isEmpty())
        result.toolTip += QStringLiteral(" · ") + *location;
    return result;
}

TrayPresentation TrayPresentation::of(const VpnController &controller)
{
    return of(controller.session()->status(), currentLocation(controller));
}

std::optional<QString> TrayPresentation::currentLocation(const VpnController &controller)
{
    const ConnectionSession &session = *controller.session();
    std::optional<NodeLink> node = session.selected();
    if (session.autoFailover())
        node = session.status() == VpnStatus::connected ? session.exitNode() : std::nullopt;
    if (!node)
        return std::nullopt;
    return Countries::countryDisplayName(Countries::countryKey(*node));
}

} // namespace qrion
