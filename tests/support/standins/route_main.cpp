// Stand-in for the Windows `route` tool: keeps a route table in the state
// folder so a test can see what was added and what is left behind. Like
// the real one, it prints refusals on standard output, refuses to add a
// route that exists, and takes IPv4 destinations only in this form.
#include "standin_context.h"

#include <QHostAddress>
#include <QJsonArray>

namespace {

bool isIpv4(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol
        && address.toString() == text;
}

bool sameRoute(const QJsonObject &a, const QJsonObject &b)
{
    for (const char *key : {"destination", "mask", "gateway", "if"}) {
        if (a.value(QLatin1String(key)) != b.value(QLatin1String(key)))
            return false;
    }
    return true;
}

int add(StandinContext &context, const QStringList &args)
{
    // add DEST mask MASK GATEWAY [metric N] [if INDEX]
    if (args.size() < 5 || args.at(2).compare(QLatin1String("mask"), Qt::CaseInsensitive) != 0) {
        StandinContext::out(QStringLiteral("Route: bad argument\n"));
        return 1;
    }
    if (!isIpv4(args.at(1))) {
        StandinContext::out(QStringLiteral("Route: bad destination address %1\n").arg(args.at(1)));
        return 1;
    }
    if (!isIpv4(args.at(4))) {
        StandinContext::out(QStringLiteral("Route: bad gateway address %1\n").arg(args.at(4)));
        return 1;
    }
    QJsonObject route{{"destination", args.at(1)}, {"mask", args.at(3)}, {"gateway", args.at(4)}};
    for (qsizetype i = 5; i + 1 < args.size(); i += 2)
        route.insert(args.at(i).toLower(), args.at(i + 1));
    bool exists = false;
    context.updateState([&](QJsonObject &state) {
        QJsonArray routes = state.value(QStringLiteral("routes")).toArray();
        for (const QJsonValue &value : std::as_const(routes))
            exists = exists || sameRoute(value.toObject(), route);
        if (exists)
            return;
        routes.append(route);
        state.insert(QStringLiteral("routes"), routes);
    });
    if (exists) {
        StandinContext::out(QStringLiteral("The route addition failed: The object already exists.\n\n"));
        return 1;
    }
    StandinContext::out(QStringLiteral(" OK!\n"));
    return 0;
}
int remove(StandinContext &context, const QStringList &args)
{
    // delete DEST [mask MASK [GATEWAY]]; like the real one, a gateway named
    // removes only the route through it
    if (args.size() < 2) {
        StandinContext::out(QStringLiteral("Route: bad argument\n"));
        return 1;
    }
    const QString mask = args.size() >= 4 ? args.at(3) : QString();
    const QString gateway = args.size() >= 5 ? args.at(4) : QString();
    bool found = false;
    context.updateState([&](QJsonObject &state) {
        QJsonArray kept;
        for (const QJsonValue &value : state.value(QStringLiteral("routes")).toArray()) {
            const QJsonObject route = value.toObject();
            const bool matches = route.value(QStringLiteral("destination")).toString() == args.at(1)
                && (mask.isEmpty() || route.value(QStringLiteral("mask")).toString() == mask)
                && (gateway.isEmpty() || route.value(QStringLiteral("gateway")).toString() == gateway);
            found = found || matches;
            if (!matches)
                kept.append(route);
        }
        state.insert(QStringLiteral("routes"), kept);
    });
    if (!found) {
        StandinContext::out(QStringLiteral("The route deletion failed: Element not found.\n\n"));
        return 1;
    }
    StandinContext::out(QStringLiteral(" OK!\n"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    StandinContext context(QStringLiteral("route"), argc, argv);
    if (const auto failure = context.takeFailure())
        return StandinContext::fail(*failure);
    const QStringList &args = context.arguments();
    const QString command = args.value(0).toLower();
    if (command == QLatin1String("add"))
        return add(context, args);
    if (command == QLatin1String("delete"))
        return remove(context, args);
    StandinContext::out(QStringLiteral("Route: bad command\n"));
    return 1;
}
