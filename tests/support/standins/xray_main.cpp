// Stand-in for the proxy core: `run -c FILE` runs a configuration (read
// from standard input, to its end, when FILE is "stdin:" as the real core
// does; its statistics inbound serves the core's gRPC statistics service),
// `api statsquery --server=HOST:PORT` prints the traffic counters of a
// running one.
#include "standin_context.h"
#include "stub_core.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {

// Exit status of run() when the file does not open, the configuration does not load or listening
// fails; statsQuery() and unknown commands end with 1.
constexpr int kConfigError = 23;
const QString kStdin = QStringLiteral("stdin:");

// Reads hosts.json from the state directory as one flat object of strings. A missing file and text
// that is not a JSON object both give an empty table, and a value that is not a string becomes an
// empty string under its key.
QHash<QString, QString> dialOverrides(const StandinContext &context)
{
    QFile file(context.statePath(QStringLiteral("hosts.json")));
    QHash<QString, QString> overrides;
    if (!file.open(QIODevice::ReadOnly))
        return overrides;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        overrides.insert(it.key(), it.value().toString());
    return overrides;
}

// Reads relays.json as an array of strings; a name listed twice counts once, and a missing file
// means no relays.
QSet<QString> relayNodes(const StandinContext &context)
{
    QFile file(context.statePath(QStringLiteral("relays.json")));
    QSet<QString> nodes;
    if (!file.open(QIODevice::ReadOnly))
        return nodes;
    for (const QJsonValue &node : QJsonDocument::fromJson(file.readAll()).array())
        nodes.insert(node.toString());
    return nodes;
}

int run(QCoreApplication &app, StandinContext &context, bool silent)
{
    const QString path = context.arguments().value(2);
    const QJsonObject details{{"config", path}, {"asset", qEnvironmentVariable("XRAY_LOCATION_ASSET")}};
    // Nothing is read or checked on this path, so even a broken configuration stays running here.
    // The registered details carry no "ports" entry.
    if (silent) {
        // Alive, but never opens a port.
        context.registerProcess(details);
        return app.exec();
    }
    QFile file(path);
    // With "stdin:" the readAll() below returns at end of input, so the writer has to close its
    // end before the core can start.
    const bool opened = path == kStdin ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        StandinContext::err(QStringLiteral("Failed to start: main: failed to load config files: [%1] > open %1: %2\n")
                                .arg(path, file.errorString()));
        return kConfigError;
    }
    const QByteArray text = file.readAll();
    // The core lives on this stack frame and has to outlast app.exec(), which serves its ports;
    // that is why loading, listening and the event loop share one function.
    StubCore core(dialOverrides(context), context.statePath(QStringLiteral("stats-service-off")), relayNodes(context));
    QString reason = core.load(text);
    if (!reason.isEmpty()) {
        StandinContext::err(QStringLiteral("Failed to start: main: failed to load config files: [%1] > %2\n").arg(path, reason));
        return kConfigError;
    }
    // Listening comes after a successful load and before ports() is read, so that the list
    // registered below holds what was really opened.
    reason = core.listen();
    if (!reason.isEmpty()) {
        StandinContext::err(QStringLiteral("Failed to start: main: failed to start the instance > %1\n").arg(reason));
        return kConfigError;
    }
    QJsonArray ports;
    for (quint16 port : core.ports())
        ports.append(port);
    QJsonObject running = details;
    running.insert(QStringLiteral("ports"), ports);
    // What it runs, for tests to look at; nothing is kept once it ends.
    running.insert(QStringLiteral("loaded"), QString::fromUtf8(text));
    // Registration and the "started" line wait until listening has succeeded. Whoever sees either
    // one can connect at once, and a failed start leaves neither behind.
    context.registerProcess(running);
    StandinContext::out(QStringLiteral("Xray 1.8.24 (stand-in) started\n"));
    return app.exec();
}

int statsQuery(const StandinContext &context)
{
    const QString server = context.arguments().value(2).section(QLatin1Char('='), 1);
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    QTcpSocket socket;
    socket.connectToHost(server.left(colon), server.mid(colon + 1).toUShort());
    // The colon test stands first, so a value with no colon or no host fails without the
    // two-second wait.
    if (colon <= 0 || !socket.waitForConnected(2000)) {
        StandinContext::err(QStringLiteral("failed to dial %1: %2\n").arg(server, socket.errorString()));
        return 1;
    }
    socket.write("statsquery\n");
    QByteArray answer;
    // The reply carries no length. It ends when the other side closes or stays quiet for two
    // seconds, and the readAll() after the loop picks up bytes that came in together with the
    // close. The exit status is 0 in both cases.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(2000))
        answer += socket.readAll();
    answer += socket.readAll();
    StandinContext::out(QString::fromUtf8(answer));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandinContext context(QStringLiteral("xray"), argc, argv);
    const auto failure = context.takeFailure();
    // A failure that is not silent ends the program before its arguments are looked at. A silent
    // one passes through and matters to run() alone, which then stays up without ports.
    if (failure && !failure->silent)
        return StandinContext::fail(*failure);
    const QStringList &args = context.arguments();
    if (args.size() == 3 && args.at(0) == QLatin1String("run") && args.at(1) == QLatin1String("-c"))
        return run(app, context, failure.has_value());
    if (args.size() == 3 && args.at(0) == QLatin1String("api") && args.at(1) == QLatin1String("statsquery")
        && args.at(2).startsWith(QLatin1String("--server=")))
        return statsQuery(context);
    if (args.value(0) == QLatin1String("version")) {
        StandinContext::out(QStringLiteral("Xray 1.8.24 (stand-in)\n"));
        return 0;
    }
    StandinContext::err(QStringLiteral("xray: unknown command %1\n").arg(args.join(QLatin1Char(' '))));
    return 1;
}
