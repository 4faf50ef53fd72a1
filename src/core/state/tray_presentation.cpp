#include "state/tray_presentation.h"

#include "models/countries.h"
#include "state/vpn_controller.h"

namespace qrion {

TrayPresentation TrayPresentation::of(VpnStatus status, const std::optional<QString> &location)
{
    TrayPresentation result;
    QString statusText;
    switch (status) {
    case VpnStatus::disconnected:
        result.picture = Picture::disconnected;
        statusText = QStringLiteral("Отключено");
        break;
    case VpnStatus::connecting:
        result.picture = Picture::connecting;
        statusText = QStringLiteral("Подключение…");
        break;
    case VpnStatus::connected:
        result.picture = Picture::connected;
        statusText = QStringLiteral("Подключено");
        break;
    case VpnStatus::disconnecting:
        result.picture = Picture::connecting;
        statusText = QStringLiteral("Отключение…");
        break;
    case VpnStatus::error:
        result.picture = Picture::error;
        statusText = QStringLiteral("Ошибка");
        break;
    }
    result.toolTip = QStringLiteral("Quellarion — ") + statusText;
    if (location && !location->isEmpty())
        result.toolTip += QStringLiteral(" · ") + *location;
    return result;
}

TrayPresentation TrayPresentation::of(const VpnController &controller)
{
    return of(controller.status(), currentLocation(controller));
}

std::optional<QString> TrayPresentation::currentLocation(const VpnController &controller)
{
    std::optional<VlessLink> node = controller.selected();
    if (controller.autoFailover())
        node = controller.status() == VpnStatus::connected ? controller.exitNode() : std::nullopt;
    if (!node)
        return std::nullopt;
    return Countries::countryDisplayName(Countries::countryKey(*node));
}

} // namespace qrion
