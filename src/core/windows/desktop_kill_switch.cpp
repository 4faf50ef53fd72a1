#include "windows/desktop_kill_switch.h"

#include "windows/system_tool.h"

#include <QHostAddress>

namespace qrion {
namespace {

const QStringList kRuleNames = {QStringLiteral("Qrion-KS Loopback"), QStringLiteral("Qrion-KS LocalSubnet"),
                                QStringLiteral("Qrion-KS Nodes")};

QStringList deleteRule(const QString &name)
{
    return {"advfirewall", "firewall", "delete", "rule", QStringLiteral("name=") + name};
}

} // namespace

bool DesktopKillSwitch::isIp(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text);
}

QList<QStringList> DesktopKillSwitch::engageCommands(const QStringList &nodeAddresses)
{
    QList<QStringList> commands;
    for (const QString &name : kRuleNames)
        commands << deleteRule(name);
    commands << QStringList{"advfirewall", "firewall", "add", "rule", "name=Qrion-KS Loopback", "dir=out",
                            "action=allow", "remoteip=127.0.0.1", "profile=any"};
    commands << QStringList{"advfirewall", "firewall", "add", "rule", "name=Qrion-KS LocalSubnet", "dir=out",
                            "action=allow", "remoteip=LocalSubnet", "profile=any"};
    QStringList nodes;
    for (const QString &address : nodeAddresses) {
        if (isIp(address) && !nodes.contains(address))
            nodes << address;
    }
    if (!nodes.isEmpty()) {
        commands << QStringList{"advfirewall", "firewall", "add", "rule", "name=Qrion-KS Nodes", "dir=out",
                                "action=allow", QStringLiteral("remoteip=") + nodes.join(QLatin1Char(',')),
                                "profile=any"};
    }
    commands << QStringList{"advfirewall", "set", "allprofiles", "firewallpolicy", "blockinbound,blockoutbound"};
    return commands;
}

QList<QStringList> DesktopKillSwitch::disengageCommands()
{
    QList<QStringList> commands;
    commands << QStringList{"advfirewall", "set", "allprofiles", "firewallpolicy", "blockinbound,allowoutbound"};
    for (const QString &name : kRuleNames)
        commands << deleteRule(name);
    return commands;
}

QCoro::Task<> DesktopKillSwitch::engage(QStringList nodeAddresses, TunnelTimings timings)
{
    co_await SystemTool::runEach(QStringLiteral("netsh"), engageCommands(nodeAddresses), timings.toolLimit);
}

QCoro::Task<> DesktopKillSwitch::disengage(TunnelTimings timings)
{
    co_await SystemTool::runEach(QStringLiteral("netsh"), disengageCommands(), timings.toolLimit);
}

} // namespace qrion
