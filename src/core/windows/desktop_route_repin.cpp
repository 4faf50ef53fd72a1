#include "windows/desktop_route_repin.h"

#include "windows/desktop_routes.h"
#include "windows/desktop_tun.h"
#include "windows/system_tool.h"
#include "util/log_categories.h"

#include <QRegularExpression>

namespace qrion {
namespace {

const QString kHostMask = QStringLiteral("255.255.255.255");

} // namespace

QCoro::Task<std::optional<DesktopRouteRepin::Gateway>> DesktopRouteRepin::defaultGateway(TunnelTimings timings)
{
    QString output;
    try {
        const QStringList args{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                               DesktopTun::gatewayScript()};
        const SystemTool::Result result = co_await SystemTool::run(QStringLiteral("powershell"), args, timings.toolLimit);
        output = result.out;
    } catch (const std::exception &error) {
        qCDebug(lcRoutes) << "powershell failed:" << error.what();
    }
    co_return parseGateway(output);
}

std::optional<DesktopRouteRepin::Gateway> DesktopRouteRepin::parseGateway(const QString &output)
{
    const QStringList words = output.trimmed().split(QRegularExpression(QStringLiteral("\\s+")));
    bool ok = false;
    const int index = words.value(1).toInt(&ok);
    if (words.size() != 2 || !ok || index <= 0 || !DesktopRoutes::isIpv4Literal(words.first()))
        return std::nullopt;
    return Gateway{words.first(), index};
}

QList<QStringList> DesktopRouteRepin::moveCommands(const QStringList &hosts, const Gateway &from, const Gateway &to)
{
    QList<QStringList> commands;
    for (const QString &host : hosts) {
        commands << QStringList{"delete", host, "mask", kHostMask, from.nextHop};
        commands << addCommand(host, to);
    }
    return commands;
}

QStringList DesktopRouteRepin::addCommand(const QString &host, const Gateway &gateway)
{
    return {"add", host, "mask", kHostMask, gateway.nextHop, "metric", "1", "if", QString::number(gateway.interfaceIndex)};
}

} // namespace qrion
