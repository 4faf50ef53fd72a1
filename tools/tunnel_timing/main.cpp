// Connects and disconnects the real engine, with the product's timings,
// against the stand-in core, bridge and Windows tools, and prints how long
// each start took and how much of it was the fixed core start check and
// the adapter (bridge start, adapter wait, routes, address and DNS); then
// how many Windows tool processes one connect and disconnect starts, with
// the kill switch off and on, from the stand-ins' log (the core and the
// bridge apart; filter changes of the filtering platform start none).
#include "run_task.h"
#include "windows/desktop_xray_tunnel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace qrion;

namespace {

struct Sample {
    qint64 total = 0;
    qint64 startCheck = 0;
    qint64 adapter = 0;
};

Sample lastReported;

void captureTimings(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    static const QRegularExpression line(QStringLiteral("start check (\\d+) ms, adapter (\\d+) ms"));
    const QRegularExpressionMatch match = line.match(message);
    if (QLatin1String(context.category) == QLatin1String("qrion.tunnel") && match.hasMatch()) {
        lastReported.startCheck = match.captured(1).toLongLong();
        lastReported.adapter = match.captured(2).toLongLong();
    }
}

bool killSwitchOn = false;

QCoro::Task<std::optional<bool>> storedKillSwitch()
{
    co_return killSwitchOn;
}

struct Calls {
    int tools = 0;
    int coreAndBridge = 0;
    int filterChanges = 0;
};

// The calls logged since `from` lines; statistics queries of the running
// core are not counted (their number follows the time connected).
Calls countCalls(const QString &log, qsizetype from)
{
    QFile file(log);
    Calls calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (line.startsWith("[\"wfp\""))
            ++calls.filterChanges;
        else if (line.startsWith("[\"xray\",\"api\""))
            continue;
        else if (line.startsWith("[\"xray\"") || line.startsWith("[\"tun2socks\""))
            ++calls.coreAndBridge;
        else if (!line.isEmpty())
            ++calls.tools;
    }
    return calls;
}

qsizetype lineCount(const QString &log)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;

    QTemporaryDir scratch;
    qputenv("QRION_STANDIN_STATE", scratch.filePath(QStringLiteral("state")).toUtf8());
    qputenv("QRION_STANDIN_LOG", scratch.filePath(QStringLiteral("calls.log")).toUtf8());
    qputenv("PATH", QByteArray(QRION_STANDINS_DIR) + ':' + qgetenv("PATH"));
    // The engine's journal of routes and firewall policy, not the user's.
    qputenv("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")).toUtf8());

    QTcpServer node;
    node.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&node, &QTcpServer::newConnection, &node, [&node] {
        while (QTcpSocket *socket = node.nextPendingConnection())
            socket->deleteLater();
    });
    const QString link =
        QStringLiteral("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:%1?encryption=none&security=none#T")
            .arg(node.serverPort());

    AppConfig config = AppConfig::defaults();
    config.coreFallbackDir = QStringLiteral(QRION_STANDINS_DIR);
    QLoggingCategory::setFilterRules(QStringLiteral("qrion.tunnel.debug=true"));
    qInstallMessageHandler(captureTimings);

    QList<qint64> totals, checks, adapters;
    for (int run = 1; run <= runs; ++run) {
        DesktopXrayTunnel tunnel([] { return storedKillSwitch(); }, config);
        QElapsedTimer clock;
        clock.start();
        qrion::testing::runTask(tunnel.connect(link, false, {}), std::chrono::seconds(60));
        const qint64 total = clock.elapsed();
        qrion::testing::runTask(tunnel.disconnect(), std::chrono::seconds(60));
        totals << total;
        checks << lastReported.startCheck;
        adapters << lastReported.adapter;
        std::printf("run %d: connect to connected %lld ms (core start check %lld ms, adapter %lld ms, other %lld ms)\n",
                    run, static_cast<long long>(total), static_cast<long long>(lastReported.startCheck),
                    static_cast<long long>(lastReported.adapter),
                    static_cast<long long>(total - lastReported.startCheck - lastReported.adapter));
    }
    const qint64 total = median(totals), check = median(checks), adapter = median(adapters);
    std::printf("median of %d: %lld ms; fixed start check %lld ms (%lld%%), adapter %lld ms (%lld%%), other %lld ms\n",
                runs, static_cast<long long>(total), static_cast<long long>(check),
                static_cast<long long>(100 * check / std::max<qint64>(total, 1)), static_cast<long long>(adapter),
                static_cast<long long>(100 * adapter / std::max<qint64>(total, 1)),
                static_cast<long long>(total - check - adapter));

    const QString log = scratch.filePath(QStringLiteral("calls.log"));
    for (const bool on : {false, true}) {
        killSwitchOn = on;
        DesktopXrayTunnel tunnel([] { return storedKillSwitch(); }, config);
        const qsizetype from = lineCount(log);
        qrion::testing::runTask(tunnel.connect(link, false, {}), std::chrono::seconds(60));
        qrion::testing::runTask(tunnel.disconnect(), std::chrono::seconds(60));
        const Calls calls = countCalls(log, from);
        std::printf("one connect and disconnect, kill switch %s: %d Windows tool processes, %d core and bridge, "
                    "%d filter changes\n",
                    on ? "on" : "off", calls.tools, calls.coreAndBridge, calls.filterChanges);
    }
    return 0;
}
