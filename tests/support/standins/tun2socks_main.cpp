// Stand-in for the bridge: while it runs, the stand-in netsh lists the
// "wintun" adapter. It stays alive until asked to end. Its device is read
// as the real bridge reads it: "[driver://]name[?guid={GUID}]", the driver
// "tun" when none is given; another driver or a malformed GUID ends it at
// once with the error on standard error. The adapter's name and GUID are
// kept with the running process.
#include "standin_context.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <thread>

namespace {

QString option(const QStringList &args, const QString &name)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    StandinContext context(QStringLiteral("tun2socks"), argc, argv);
    const auto failure = context.takeFailure();
    if (failure && !failure->silent)
        return StandinContext::fail(*failure);
    QString device = option(context.arguments(), QStringLiteral("-device"));
    if (!device.contains(QLatin1String("://")))
        device = QStringLiteral("tun://") + device;
    const QUrl url(device);
    if (url.scheme().toLower() != QLatin1String("tun")) {
        StandinContext::err(QStringLiteral("FATAL failed to start: unsupported driver: %1\n").arg(url.scheme()));
        return 1;
    }
    const QString guid = QUrlQuery(url).queryItemValue(QStringLiteral("guid"), QUrl::FullyDecoded);
    static const QRegularExpression guidForm(QStringLiteral("^\\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\\}$"));
    if (!guid.isEmpty() && !guidForm.match(guid).hasMatch()) {
        StandinContext::err(QStringLiteral("FATAL failed to start: invalid GUID: %1\n").arg(guid));
        return 1;
    }
    // A silent bridge runs but never brings its adapter up.
    context.registerProcess({{"adapter", !failure},
                             {"name", url.host()},
                             {"guid", guid},
                             {"arguments", QJsonArray::fromStringList(context.arguments())}});
    StandinContext::out(QStringLiteral("INFO [STACK] tun://%1 <-> %2\n")
                            .arg(url.host(), option(context.arguments(), QStringLiteral("-proxy"))));
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
