#include "windows/desktop_kill_switch.h"

#include "windows/desktop_tun.h"
#include "windows/firewall_address_ranges.h"
#include "windows/system_tool.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcKillSwitch, "qrion.firewall", QtInfoMsg)

const QString kDnsRule = QStringLiteral("Qrion-KS DNS");
const QStringList kRuleNames = {QStringLiteral("Qrion-KS Loopback"), QStringLiteral("Qrion-KS LocalSubnet"),
                                QStringLiteral("Qrion-KS Nodes"), QStringLiteral("Qrion-KS Tunnel"), kDnsRule};
// What Windows ships with, for a machine whose policy could not be read.
const QString kWindowsDefault = QStringLiteral("blockinbound,allowoutbound");

QStringList deleteRule(const QString &name)
{
    return {"advfirewall", "firewall", "delete", "rule", QStringLiteral("name=") + name};
}

QStringList addRule(const QString &name, const QStringList &fields)
{
    return QStringList{"advfirewall", "firewall", "add", "rule", QStringLiteral("name=") + name, "dir=out"} + fields
        + QStringList{"profile=any"};
}

} // namespace

bool DesktopKillSwitch::isIp(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text);
}

QList<QStringList> DesktopKillSwitch::policyCommands(const QStringList &policies)
{
    if (std::all_of(policies.begin(), policies.end(), [&](const QString &p) { return p == policies.first(); }))
        return {{"advfirewall", "set", "allprofiles", "firewallpolicy", policies.first()}};
    QList<QStringList> commands;
    const QStringList profiles{"domainprofile", "privateprofile", "publicprofile"};
    for (qsizetype i = 0; i < profiles.size(); ++i)
        commands << QStringList{"advfirewall", "set", profiles.at(i), "firewallpolicy", policies.value(i, kWindowsDefault)};
    return commands;
}

QList<QStringList> DesktopKillSwitch::engageCommands(const QStringList &nodeAddresses, const QStringList &previousPolicies)
{
    QList<QStringList> commands;
    for (const QString &name : kRuleNames)
        commands << deleteRule(name);
    commands << addRule(QStringLiteral("Qrion-KS Loopback"), {"action=allow", "remoteip=127.0.0.1"});
    commands << addRule(QStringLiteral("Qrion-KS LocalSubnet"), {"action=allow", "remoteip=LocalSubnet"});
    QStringList nodes;
    for (const QString &address : nodeAddresses) {
        if (isIp(address) && !nodes.contains(address))
            nodes << address;
    }
    if (!nodes.isEmpty())
        commands << addRule(QStringLiteral("Qrion-KS Nodes"), {"action=allow", "remoteip=" + nodes.join(QLatin1Char(','))});
    const QHostAddress tunnel(DesktopTun::address());
    commands << addRule(QStringLiteral("Qrion-KS Tunnel"), {"action=allow", "localip=" + tunnel.toString()});
    const QStringList outsideTunnel = FirewallAddressRanges::allExcept({tunnel}, QAbstractSocket::IPv4Protocol)
        + FirewallAddressRanges::allExcept({QHostAddress::LocalHostIPv6}, QAbstractSocket::IPv6Protocol);
    for (const char *protocol : {"protocol=UDP", "protocol=TCP"}) {
        commands << addRule(kDnsRule, {"action=block", protocol, "remoteport=53,853",
                                       "localip=" + outsideTunnel.join(QLatin1Char(','))});
    }
    QStringList blocking;
    for (const QString &policy : previousPolicies)
        blocking << policy.section(QLatin1Char(','), 0, 0) + QStringLiteral(",blockoutbound");
    return commands + policyCommands(blocking);
}

QList<QStringList> DesktopKillSwitch::disengageCommands(const std::optional<QStringList> &previousPolicies)
{
    QList<QStringList> commands;
    if (previousPolicies)
        commands << policyCommands(*previousPolicies);
    for (const QString &name : kRuleNames)
        commands << deleteRule(name);
    return commands;
}

QStringList DesktopKillSwitch::policyQuery()
{
    return {"advfirewall", "show", "allprofiles", "firewallpolicy"};
}

std::optional<QStringList> DesktopKillSwitch::parsePolicies(const QString &output)
{
    // The values are not translated, the titles around them are.
    static const QRegularExpression policy(
        QStringLiteral("\\b(blockinbound|blockinboundalways|allowinbound),(allowoutbound|blockoutbound)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList policies;
    for (auto it = policy.globalMatch(output); it.hasNext();)
        policies << it.next().captured(0).toLower();
    if (policies.size() != 3)
        return std::nullopt;
    return policies;
}

QCoro::Task<> DesktopKillSwitch::engage(QStringList nodeAddresses, NetworkJournal journal, TunnelTimings timings)
{
    std::optional<QStringList> previous = journal.firewallPolicies();
    if (!previous) {
        // Read before the first change, so that what the user had comes back.
        QString output;
        try {
            output = (co_await SystemTool::run(QStringLiteral("netsh"), policyQuery(), timings.toolLimit)).out;
        } catch (const std::exception &error) {
            qCWarning(lcKillSwitch) << "firewall policy not read:" << error.what();
        }
        previous = parsePolicies(output);
        if (!previous)
            previous = QStringList(3, kWindowsDefault);
        journal.setFirewallPolicies(*previous);
    }
    co_await SystemTool::runEach(QStringLiteral("netsh"), engageCommands(nodeAddresses, *previous), timings.toolLimit);
}

QCoro::Task<> DesktopKillSwitch::disengage(NetworkJournal journal, TunnelTimings timings)
{
    const std::optional<QStringList> previous = journal.firewallPolicies();
    co_await SystemTool::runEach(QStringLiteral("netsh"), disengageCommands(previous), timings.toolLimit);
    journal.clearFirewallPolicies();
}

} // namespace qrion
