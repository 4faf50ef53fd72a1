#include "standin_context.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QStringEncoder>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#endif

namespace {

// Plain static storage, because a signal handler must not allocate or build a QString. An empty
// string means no marker has been registered.
char markerPath[4096];
// The Windows console tools write in the console's OEM code page, 866 on a
// Russian system; the core and the bridge are Go programs and write UTF-8.
bool writesOemCodePage = false;

// The constructor sets the flag, so text written before a context exists comes out as UTF-8.
QByteArray encodeOutput(const QString &text)
{
    if (!writesOemCodePage)
        return text.toUtf8();
    QStringEncoder encoder("IBM866");
    return encoder.encode(text);
}

extern "C" void endOnSignal(int)
{
    if (markerPath[0] != '\0')
        std::remove(markerPath);
    // Skips destructors and exit handlers, which must not run from inside a signal handler; exit
    // code 0 makes a requested end look like a normal one.
    std::_Exit(0);
}

// A missing or malformed file gives a null document, whose array() and object() are empty, so
// callers need no separate case for "nothing set".
QJsonDocument readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll());
}

void writeJson(const QString &path, const QJsonDocument &doc)
{
    // The text goes to a temporary file that commit renames into place, so a reader without the
    // lock, such as liveProcessesIn, never meets a half-written file.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(doc.toJson(QJsonDocument::Indented));
        file.commit();
    }
}

bool isAlive(qint64 pid)
{
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return false;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so opening it
    // proves nothing; the exit code tells.
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    // Signal 0 delivers nothing and just tests for the process. Ids of 0 and below are turned away
    // first, since kill would take them for process groups.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    // A zombie is already gone as far as anyone is concerned.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Without a readable /proc entry the answer from kill stands.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The program name sits in parentheses and may itself contain ")" or spaces, so the state
    // letter is sought after the last one: in "12 (a) b) Z 1" it is two characters further, "Z".
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z';
#endif
}

bool startsWith(const QStringList &arguments, const QJsonArray &prefix)
{
    // An empty or absent prefix passes both checks and so matches every call.
    if (prefix.size() > arguments.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (prefix.at(i).toString() != arguments.at(i))
            return false;
    }
    return true;
}

} // namespace

StandinContext::StandinContext(const QString &program, int argc, char **argv) : m_program(program)
{
    writesOemCodePage = program != QLatin1String("xray") && program != QLatin1String("tun2socks");
    for (int i = 1; i < argc; ++i)
        m_arguments << QString::fromLocal8Bit(argv[i]);
    m_stateDir = qEnvironmentVariable("QRION_STANDIN_STATE");
    if (m_stateDir.isEmpty())
        m_stateDir = QDir::temp().filePath(QStringLiteral("qrion-standins"));
    QDir().mkpath(m_stateDir);

    // Comes before the early return below, so the environment is recorded even when no argument
    // log is asked for.
    recordEnvironment();
    const QString logPath = qEnvironmentVariable("QRION_STANDIN_LOG");
    if (logPath.isEmpty())
        return;
    // The program comes first, as in ["xray","run"]. JSON escapes line breaks inside arguments, so
    // a call stays on one line.
    QJsonArray line{program};
    for (const QString &argument : std::as_const(m_arguments))
        line.append(argument);
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // One unbuffered write on an append-only file keeps parallel callers' lines whole.
    QFile log(logPath);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        log.write(bytes);
}

void StandinContext::recordEnvironment() const
{
    QJsonObject variables;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys())
        variables.insert(name, environment.value(name));
    const QJsonObject line{{"program", m_program}, {"environment", variables}};
    QFile file(statePath(QStringLiteral("environments.log")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

QString StandinContext::statePath(const QString &name) const
{
    return QDir(m_stateDir).filePath(name);
}

// The lock is released when the function returns, after the result of work has been computed. Work
// must not call state, updateState or takeFailure, which would wait for the same lock file.
template <typename T>
T StandinContext::locked(const std::function<T()> &work) const
{
    QLockFile lock(statePath(QStringLiteral(".lock")));
    // A lock older than five seconds counts as abandoned, so a program killed while holding it
    // does not block the others for good. Work has to stay well below that.
    lock.setStaleLockTime(5000);
    lock.lock();
    return work();
}

// Matching uses up one of a rule's "times", so each call of the program should ask once.
std::optional<StandinContext::Failure> StandinContext::takeFailure()
{
    const std::optional<Failure> failure = locked<std::optional<Failure>>([this]() -> std::optional<Failure> {
        const QString path = statePath(QStringLiteral("failures.json"));
        QJsonArray rules = readJson(path).array();
        for (qsizetype i = 0; i < rules.size(); ++i) {
            QJsonObject rule = rules.at(i).toObject();
            if (rule.value(QStringLiteral("program")).toString() != m_program
                || !startsWith(m_arguments, rule.value(QStringLiteral("args")).toArray()))
                continue;
            Failure failure;
            failure.exitCode = rule.value(QStringLiteral("exit")).toInt(1);
            failure.out = rule.value(QStringLiteral("stdout")).toString();
            failure.err = rule.value(QStringLiteral("stderr")).toString();
            failure.silent = rule.value(QStringLiteral("mode")).toString() == QLatin1String("silent");
            failure.delayMs = rule.value(QStringLiteral("mode")).toString() == QLatin1String("delay")
                ? rule.value(QStringLiteral("delay_ms")).toInt()
                : 0;
            if (rule.contains(QStringLiteral("times"))) {
                // With "times": 2 the first match stores 1, the second gets 0 and removes the
                // rule, and a third call falls to a later rule or none. A rule without "times"
                // stays in force.
                const int left = rule.value(QStringLiteral("times")).toInt() - 1;
                if (left <= 0) {
                    rules.removeAt(i);
                } else {
                    rule.insert(QStringLiteral("times"), left);
                    rules.replace(i, rule);
                }
                writeJson(path, QJsonDocument(rules));
            }
            return failure;
        }
        return std::nullopt;
    });
    // A slow call, not a failing one; the wait holds no lock.
    if (failure && failure->delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(failure->delayMs));
        // The caller sees no failure and carries on, so the exit code and texts of a delay rule go
        // unused.
        return std::nullopt;
    }
    return failure;
}

int StandinContext::fail(const Failure &failure)
{
    // A tool that hangs: nothing but a kill ends it.
    while (failure.silent)
        std::this_thread::sleep_for(std::chrono::hours(1));
    out(failure.out);
    err(failure.err);
    return failure.exitCode;
}

QJsonObject StandinContext::state() const
{
    return locked<QJsonObject>([this] { return readJson(statePath(QStringLiteral("state.json"))).object(); });
}

// The lock spans reading, changing and writing, so two processes cannot overwrite each other's
// changes. The callback gets an empty object when nothing is stored yet.
void StandinContext::updateState(const std::function<void(QJsonObject &)> &change)
{
    locked<bool>([&] {
        const QString path = statePath(QStringLiteral("state.json"));
        QJsonObject object = readJson(path).object();
        change(object);
        writeJson(path, QJsonDocument(object));
        return true;
    });
}

void StandinContext::registerProcess(const QJsonObject &details)
{
    const QString dir = statePath(QStringLiteral("procs"));
    QDir().mkpath(dir);
    QJsonObject info = details;
    const qint64 pid = QCoreApplication::applicationPid();
    // Inserted after the details are copied, so "pid" and "cwd" replace entries of the same name.
    info.insert(QStringLiteral("pid"), pid);
    info.insert(QStringLiteral("cwd"), QDir::currentPath());
    const QString path = QDir(dir).filePath(QStringLiteral("%1.%2").arg(m_program).arg(pid));
    writeJson(path, QJsonDocument(info));
    const QByteArray encoded = QFile::encodeName(path);
    // Filled before the handlers are installed, so a signal never finds a partial path. The last
    // byte is left at zero as the terminator.
    std::strncpy(markerPath, encoded.constData(), sizeof(markerPath) - 1);
    std::signal(SIGTERM, endOnSignal);
    std::signal(SIGINT, endOnSignal);
    // Like the real programs, it outlives a parent that dies without ending
    // it: whoever starts it has to see to that.
}

void StandinContext::drainPipedInput()
{
#ifdef Q_OS_WIN
    if (GetFileType(GetStdHandle(STD_INPUT_HANDLE)) != FILE_TYPE_PIPE)
        return;
#else
    struct stat info {};
    if (::fstat(fileno(stdin), &info) != 0 || !S_ISFIFO(info.st_mode))
        return;
#endif
    // The content is thrown away; the loop ends once the writing side has closed the pipe.
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
}

QList<QJsonObject> StandinContext::liveProcesses(const QString &program) const
{
    return liveProcessesIn(m_stateDir, program);
}

QList<QJsonObject> StandinContext::liveProcessesIn(const QString &stateDir, const QString &program)
{
    QList<QJsonObject> live;
    const QDir dir(QDir(stateDir).filePath(QStringLiteral("procs")));
    for (const QString &name : dir.entryList({program + QStringLiteral(".*")}, QDir::Files)) {
        const QJsonObject info = readJson(dir.filePath(name)).object();
        // A process that was killed outright leaves its marker behind, so the file alone does not
        // count.
        if (isAlive(info.value(QStringLiteral("pid")).toInteger()))
            live << info;
    }
    return live;
}

void StandinContext::out(const QString &text)
{
    const QByteArray bytes = encodeOutput(text);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // A reader on a pipe gets the text at once, and endOnSignal, which flushes nothing, cannot
    // lose it afterwards.
    std::fflush(stdout);
}

void StandinContext::err(const QString &text)
{
    const QByteArray bytes = encodeOutput(text);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
