// Stand-in for the bridge: while it runs, the stand-in netsh lists the
// "wintun" adapter. It stays alive until asked to end.
#include "standin_context.h"

#include <QJsonArray>

#include <chrono>
#include <thread>

int main(int argc, char **argv)
{
    StandinContext context(QStringLiteral("tun2socks"), argc, argv);
    const auto failure = context.takeFailure();
    if (failure && !failure->silent)
        return StandinContext::fail(*failure);
    // A silent bridge runs but never brings its adapter up.
    context.registerProcess({{"adapter", !failure}, {"arguments", QJsonArray::fromStringList(context.arguments())}});
    StandinContext::out(QStringLiteral("INFO [STACK] tun://wintun <-> %1\n").arg(context.arguments().value(3)));
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
