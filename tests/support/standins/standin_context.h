#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What every stand-in program shares: the argument log, the state folder
// and the failure switches a test sets there.
//
// State folder ($QRION_STANDIN_STATE):
//   failures.json  array of rules {"program", "args" (a prefix of the call's
//                  arguments), "exit", "stdout", "stderr", "mode", "times"};
//                  the texts are written in the program's own encoding;
//                  the first matching rule decides the call. "mode":"silent"
//                  keeps a long-running program alive doing nothing and
//                  makes a tool hang; "mode":"delay" with "delay_ms" makes
//                  the call that long, then lets it run normally.
//                  "times" counts down and drops the rule at zero.
//   state.json     routes, registry values, interface settings.
//   wfp.json       the filters of the Windows Filtering Platform the
//                  client keeps (its stand-in platform writes them, the
//                  model reads them); "wfp-unavailable" and "wfp-refuse"
//                  make that platform refuse (see its source).
//   machine.json   the Windows machine (adapters, resolvers, default
//                  routes, the user's firewall rules and policy); a PC
//                  wired to a home router when absent (WindowsMachine).
//   gateway        moves the machine's main default route to the address
//                  it holds; removes every IPv4 default route when empty.
//   hosts.json     {"name:port": "address:port"} the stand-in core dials
//                  instead, e.g. to reach a probe server on a free port.
//   stats-service-off  while it exists, the running core's statistics
//                  service answers every gRPC call "unimplemented" (its own
//                  "api statsquery" still works), as an older core might.
//   relays.json    ["address:port", ...] nodes that carry the connections
//                  themselves: the stand-in core sends such a node one line
//                  "host:port" naming the destination and relays through it.
//   environments.log  one line per call: {"program", "environment"} with
//                  every variable the program was started with.
//   procs/NAME.PID one file per running core or bridge, with its working
//                  folder and details; removed when it is asked to end.
class StandinContext {
public:
    struct Failure {
        int exitCode = 1;
        QString out;
        QString err;
        bool silent = false;
        int delayMs = 0;
    };

    // Appends the call (the arguments of `main`) to the argument log.
    StandinContext(const QString &program, int argc, char **argv);

    const QString &program() const { return m_program; }
    const QStringList &arguments() const { return m_arguments; }
    QString statePath(const QString &name) const;
    const QString &stateDir() const { return m_stateDir; }

    // The failure rule for this call, if a test set one.
    std::optional<Failure> takeFailure();
    // Prints a failure's output and gives its exit code; a silent one
    // never returns.
    static int fail(const Failure &failure);

    QJsonObject state() const;
    void updateState(const std::function<void(QJsonObject &)> &change);

    // Marks this process as running until it is asked to end (SIGTERM,
    // SIGINT): the marker file disappears then.
    void registerProcess(const QJsonObject &details);
    // Details of the running processes of `program` (markers whose process
    // is still alive).
    QList<QJsonObject> liveProcesses(const QString &program) const;
    static QList<QJsonObject> liveProcessesIn(const QString &stateDir, const QString &program);

    // Waits for standard input to end when it is a pipe, as Windows
    // PowerShell does before it runs a script.
    static void drainPipedInput();

    // Output in the encoding the real program writes: the console tools in
    // code page 866, the core and the bridge in UTF-8.
    static void out(const QString &text);
    static void err(const QString &text);

private:
    void recordEnvironment() const;
    template <typename T>
    T locked(const std::function<T()> &work) const;

    QString m_program;
    QStringList m_arguments;
    QString m_stateDir;
};
