#include "windows/desktop_ipv6_guard.h"

#include "windows/system_tool.h"

namespace qrion {

QList<QStringList> DesktopIpv6Guard::engageCommands()
{
    return {disengageCommand(),
            {"advfirewall", "firewall", "add", "rule", "name=Qrion IPv6 leak block", "dir=out", "action=block",
             "remoteip=2000::/3", "profile=any"}};
}

QStringList DesktopIpv6Guard::disengageCommand()
{
    return {"advfirewall", "firewall", "delete", "rule", "name=Qrion IPv6 leak block"};
}

QCoro::Task<> DesktopIpv6Guard::engage(TunnelTimings timings)
{
    co_await SystemTool::runEach(QStringLiteral("netsh"), engageCommands(), timings.toolLimit);
}

QCoro::Task<> DesktopIpv6Guard::disengage(TunnelTimings timings)
{
    const QList<QStringList> commands{disengageCommand()};
    co_await SystemTool::runEach(QStringLiteral("netsh"), commands, timings.toolLimit);
}

} // namespace qrion
