// Stand-in for `powershell`: answers the default-gateway query with the
// address in the state folder's "gateway" file (a home router's address
// when there is none; nothing when the file is empty). Like the real one,
// it reads piped standard input to its end before it runs the script.
#include "standin_context.h"

#include <QFile>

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
    QFile file(context.statePath(QStringLiteral("gateway")));
    const QString gateway = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                                           : QStringLiteral("192.168.1.1");
    if (!gateway.isEmpty())
        StandinContext::out(gateway + QStringLiteral("\r\n"));
    return 0;
}
