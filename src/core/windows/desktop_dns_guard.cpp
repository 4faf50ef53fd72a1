#include "windows/desktop_dns_guard.h"

#include "windows/desktop_tun.h"
#include "windows/firewall_address_ranges.h"

namespace qrion {

QList<QStringList> DesktopDnsGuard::engageCommands()
{
    const QStringList elsewhere =
        FirewallAddressRanges::allExcept({QHostAddress(DesktopTun::dnsServer())}, QAbstractSocket::IPv4Protocol)
        + FirewallAddressRanges::allExcept({QHostAddress(QHostAddress::LocalHostIPv6)}, QAbstractSocket::IPv6Protocol);
    QList<QStringList> commands{disengageCommand()};
    for (const char *protocol : {"protocol=UDP", "protocol=TCP"}) {
        commands << QStringList{"advfirewall", "firewall", "add", "rule", "name=Qrion DNS guard", "dir=out",
                                "action=block", protocol, "remoteport=53,853",
                                QStringLiteral("remoteip=") + elsewhere.join(QLatin1Char(',')), "profile=any"};
    }
    return commands;
}

QStringList DesktopDnsGuard::disengageCommand()
{
    return {"advfirewall", "firewall", "delete", "rule", "name=Qrion DNS guard"};
}

} // namespace qrion
