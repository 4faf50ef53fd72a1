#include "windows/desktop_route_repin.h"

#include "windows/desktop_tun.h"
#include "windows/system_tool.h"

#include <QLoggingCategory>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcRepin, "qrion.routes", QtInfoMsg)

const QString kHostMask = QStringLiteral("255.255.255.255");

} // namespace

QCoro::Task<std::optional<QString>> DesktopRouteRepin::physicalGateway(TunnelTimings timings)
{
    QString output;
    try {
        const QStringList args{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                               DesktopTun::gatewayScript()};
        const SystemTool::Result result = co_await SystemTool::run(QStringLiteral("powershell"), args, timings.toolLimit);
        output = result.out.trimmed();
    } catch (const std::exception &error) {
        qCDebug(lcRepin) << "powershell failed:" << error.what();
    }
    if (output.isEmpty())
        co_return std::nullopt;
    co_return output;
}

QList<QStringList> DesktopRouteRepin::moveCommands(const QStringList &hosts, const QString &from, const QString &to)
{
    QList<QStringList> commands;
    for (const QString &host : hosts) {
        commands << QStringList{"delete", host, "mask", kHostMask, from};
        commands << addCommand(host, to);
    }
    return commands;
}

QStringList DesktopRouteRepin::addCommand(const QString &host, const QString &gateway)
{
    return {"add", host, "mask", kHostMask, gateway, "metric", "1"};
}

} // namespace qrion
