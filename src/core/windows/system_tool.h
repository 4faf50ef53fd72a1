#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

class QProcess;

namespace qrion {

// Runs the programs the tunnel engine drives to completion: argument list,
// no shell, the environment of ChildEnvironment, standard input closed (a
// console program may wait for redirected input to end), each tied to the
// application's life. The Windows console tools write in the console's
// OEM code page, the core (a Go program) in UTF-8.
class SystemTool {
public:
    struct Result {
        int exitCode = -1;
        QString out;
        QString err;

        // What the program said about a refusal: standard error, or
        // standard output where that is empty (route and netsh refuse there).
        QString reason() const;
    };

    SystemTool() = delete;

    // The executable to start for a Windows tool ("netsh", "route",
    // "reg", "schtasks"). On Windows that is its full path in the system
    // folder, so nothing in the current or the application folder is ever
    // run elevated in its place; elsewhere the bare name, found on PATH.
    static QString path(const QString &tool);
    // An executable's file name on this platform: ".exe" on Windows only.
    static QString executableName(const QString &base);
    // Text of a Windows console tool's output, in the OEM code page.
    static QString decodeConsole(const QByteArray &bytes);

    // Asks a running program to end. Windows console programs get no
    // message they would heed, so there it ends them outright.
    static void askToEnd(QProcess &process);
    // Asks a running program to end and waits at most `limit` for its exit;
    // true when it has exited. Nothing may delete `process` meanwhile: the
    // wait would never end.
    static QCoro::Task<bool> endAndWait(QProcess *process, std::chrono::milliseconds limit);

    // Runs a Windows tool by name. Fails (std::runtime_error) when it cannot
    // be started or does not finish within `limit`, which covers the whole
    // run; a program that overruns is killed and left to be reaped.
    static QCoro::Task<Result> run(QString tool, QStringList arguments, std::chrono::milliseconds limit);
    // Runs a Windows tool once per argument list, in order, each after the
    // previous has finished; a failure of one is logged and the next runs.
    static QCoro::Task<> runEach(QString tool, QList<QStringList> commands, std::chrono::milliseconds limit);
    // Which runs reach the log. A query repeated every second logs only its
    // failures: a line each would push everything else out of the support log.
    enum class Logging {
        everyRun,
        failuresOnly
    };

    // Runs an executable given by path whose output is UTF-8 (the core).
    static QCoro::Task<Result> runFile(QString program, QStringList arguments, std::chrono::milliseconds limit,
                                       Logging logging);

private:
    static QCoro::Task<Result> runProcess(QString program, QStringList arguments, std::chrono::milliseconds limit,
                                          QString (*decode)(const QByteArray &), Logging logging);
};

} // namespace qrion
