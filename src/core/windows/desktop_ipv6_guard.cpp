#include "windows/desktop_ipv6_guard.h"

#include "windows/firewall_address_ranges.h"

namespace qrion {

QList<QStringList> DesktopIpv6Guard::engageCommands(const QStringList &nodeAddresses)
{
    QList<QHostAddress> kept{QHostAddress(QHostAddress::LocalHostIPv6)};
    for (const QString &node : nodeAddresses)
        kept << QHostAddress(node);
    const QStringList ranges = FirewallAddressRanges::allExcept(kept, QAbstractSocket::IPv6Protocol);
    return {disengageCommand(),
            {"advfirewall", "firewall", "add", "rule", "name=Qrion IPv6 leak block", "dir=out", "action=block",
             QStringLiteral("remoteip=") + ranges.join(QLatin1Char(',')), "profile=any"}};
}

QStringList DesktopIpv6Guard::disengageCommand()
{
    return {"advfirewall", "firewall", "delete", "rule", "name=Qrion IPv6 leak block"};
}

} // namespace qrion
