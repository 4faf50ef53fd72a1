// The devstack: the whole service on 127.0.0.1 for the demo and the
// end-to-end test. Prints what it serves, then takes console commands
// (nodes, off N, on N, freeze N BYTES, accounts, quit) on standard input.
#include "devstack.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &text)
{
    QTextStream out(stdout);
    out << text;
    if (!text.endsWith(QLatin1Char('\n')))
        out << '\n';
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quellarion-devstack"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The service on 127.0.0.1 for the demo and the end-to-end test."));
    parser.addHelpOption();
    const QCommandLineOption stateOption(QStringLiteral("state"), QStringLiteral("State folder (certificate authority)."),
                                         QStringLiteral("DIR"), QStringLiteral("devstack-state"));
    const QCommandLineOption configOption(QStringLiteral("config-out"),
                                          QStringLiteral("Where to write the application's settings file "
                                                         "(default STATE/app-config.json)."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption standinsOption(QStringLiteral("standins"), QStringLiteral("Folder of the stand-in core."),
                                            QStringLiteral("DIR"));
    const QCommandLineOption standinStateOption(QStringLiteral("standin-state"),
                                                QStringLiteral("State folder of the stand-in programs."),
                                                QStringLiteral("DIR"));
    const QCommandLineOption noTrafficOption(QStringLiteral("no-traffic"),
                                             QStringLiteral("Send no demo traffic through the tunnel."));
    parser.addOptions({stateOption, configOption, standinsOption, standinStateOption, noTrafficOption});
    parser.process(app);

    Devstack::Options options;
    options.stateDir = QDir(parser.value(stateOption)).absolutePath();
    options.configOut = parser.isSet(configOption) ? QDir().absoluteFilePath(parser.value(configOption))
                                                   : QDir(options.stateDir).filePath(QStringLiteral("app-config.json"));
    options.standinsDir = parser.isSet(standinsOption) ? QDir(parser.value(standinsOption)).absolutePath() : QString();
    options.standinStateDir = parser.isSet(standinStateOption) ? QDir(parser.value(standinStateOption)).absolutePath()
                                                               : QString();
    options.traffic = !parser.isSet(noTrafficOption);

    Devstack devstack(options);
    QObject::connect(&devstack, &Devstack::event, &app, [](const QString &line) { say(QStringLiteral("· ") + line); });
    QObject::connect(&devstack, &Devstack::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    try {
        devstack.start();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quellarion-devstack: %s\n", error.what());
        return 1;
    }
    say(QStringLiteral("devstack ready; application settings: %1").arg(options.configOut));
    say(QStringLiteral("control calls: %1 (POST …/N/off, …/N/on)").arg(devstack.controlUrl()));
    say(devstack.command(QStringLiteral("nodes")));
    say(devstack.command(QStringLiteral("help")));

    QSocketNotifier console(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&console, &QSocketNotifier::activated, &app, [&console, &devstack, &pending] {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            console.setEnabled(false); // no console (end of input)
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                say(devstack.command(QString::fromUtf8(line)));
        }
    });
    return QCoreApplication::exec();
}
