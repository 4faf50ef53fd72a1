// Stand-in for `powershell`: answers the default-gateway query from the
// machine in the state folder: the next hop ("0.0.0.0" when on-link) and
// interface index of the IPv4 default route with the lowest route plus
// interface metric, on any adapter (nothing when there is none). Like the
// real one, it reads piped standard input to its end before it runs the
// script.
#include "standin_context.h"
#include "windows_machine.h"

int main(int argc, char **argv)
{
    StandinContext context(QStringLiteral("powershell"), argc, argv);
    StandinContext::drainPipedInput();
    if (const auto failure = context.takeFailure())
        return StandinContext::fail(*failure);
    if (!context.arguments().contains(QLatin1String("-Command"))) {
        StandinContext::err(QStringLiteral("powershell: no command given\n"));
        return 1;
    }
    const WindowsMachine machine = WindowsMachine::load(context.stateDir());
    const WindowsMachine::Adapter *best = nullptr;
    for (const WindowsMachine::Adapter &adapter : machine.adapters()) {
        if (adapter.gateway.isEmpty())
            continue;
        if (best == nullptr || adapter.gatewayMetric + adapter.metric < best->gatewayMetric + best->metric)
            best = &adapter;
    }
    if (best != nullptr)
        StandinContext::out(QStringLiteral("%1 %2\r\n").arg(best->gateway).arg(best->index));
    return 0;
}
