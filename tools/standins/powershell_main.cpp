// Stand-in for `powershell`: answers the default-gateway query from the
// machine in the state folder: the next hop of the IPv4 default route with
// the lowest route metric among physical adapters, on-link routes left out
// (nothing when there is none). Like the real one, it reads piped standard
// input to its end before it runs the script.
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
        if (!adapter.physical || adapter.gateway.isEmpty() || adapter.gateway == QLatin1String("0.0.0.0"))
            continue;
        if (best == nullptr || adapter.gatewayMetric < best->gatewayMetric)
            best = &adapter;
    }
    if (best != nullptr)
        StandinContext::out(best->gateway + QStringLiteral("\r\n"));
    return 0;
}
