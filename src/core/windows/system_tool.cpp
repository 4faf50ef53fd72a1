#include "windows/system_tool.h"

#include "windows/child_environment.h"
#include "windows/process_job.h"
#include "windows/process_wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QStringDecoder>

#include <memory>
#include <string>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qrion {
namespace {
Q_LOGGING_CATEGORY(lcTools, "qrion.tools", QtInfoMsg)
} // namespace

QString SystemTool::executableName(const QString &base)
{
#ifdef Q_OS_WIN
    return base + QStringLiteral(".exe");
#else
    return base;
#endif
}

QString SystemTool::path(const QString &tool)
{
#ifdef Q_OS_WIN
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    const QDir system(QString::fromWCharArray(buffer, static_cast<int>(length)));
    const QString file = executableName(tool);
    return QDir::toNativeSeparators(system.filePath(file));
#else
    return tool;
#endif
}

QString SystemTool::Result::reason() const
{
    const QString error = err.trimmed();
    return error.isEmpty() ? out.trimmed() : error;
}

QString SystemTool::decodeConsole(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    const UINT codePage = GetOEMCP();
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.constData(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, bytes.constData(), size, wide.data(), length);
    return QString::fromStdWString(wide);
#else
    // The stand-ins play the tools of a Russian Windows console.
    QStringDecoder decoder("IBM866");
    return decoder.decode(bytes);
#endif
}

void SystemTool::askToEnd(QProcess &process)
{
#ifdef Q_OS_WIN
    process.kill();
#else
    process.terminate();
#endif
}

QCoro::Task<bool> SystemTool::endAndWait(QProcess *process, std::chrono::milliseconds limit)
{
    if (process->state() == QProcess::NotRunning)
        co_return true;
    askToEnd(*process);
    co_return co_await ProcessWait::finished(process, limit);
}

QCoro::Task<SystemTool::Result> SystemTool::run(QString tool, QStringList arguments, std::chrono::milliseconds limit)
{
    const QString program = path(tool);
    co_return co_await runProcess(program, arguments, limit, &SystemTool::decodeConsole, Logging::everyRun);
}

QCoro::Task<> SystemTool::runEach(QString tool, QList<QStringList> commands, std::chrono::milliseconds limit)
{
    for (const QStringList &command : std::as_const(commands)) {
        // Every run is logged with its exit code where it ends; a refusal
        // here is expected and changes nothing.
        try {
            co_await run(tool, command, limit);
        } catch (const std::exception &error) {
            qCDebug(lcTools) << tool << "failed:" << error.what();
        }
    }
}

QCoro::Task<SystemTool::Result> SystemTool::runFile(QString program, QStringList arguments,
                                                    std::chrono::milliseconds limit, Logging logging)
{
    co_return co_await runProcess(
        program, arguments, limit, [](const QByteArray &bytes) { return QString::fromUtf8(bytes); }, logging);
}

QCoro::Task<SystemTool::Result> SystemTool::runProcess(QString program, QStringList arguments,
                                                       std::chrono::milliseconds limit,
                                                       QString (*decode)(const QByteArray &), Logging logging)
{
    const QDeadlineTimer deadline(limit);
    QElapsedTimer clock;
    clock.start();
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessEnvironment(ChildEnvironment::forProgram(program));
    process->setStandardInputFile(QProcess::nullDevice());
    ProcessJob::bind(*process);
    process->start(QIODevice::ReadOnly);
    if (!co_await ProcessWait::started(process.get(), std::chrono::milliseconds(deadline.remainingTime())))
        throw std::runtime_error(
            QStringLiteral("cannot start %1: %2").arg(program, process->errorString()).toStdString());
    if (!co_await ProcessWait::finished(process.get(), std::chrono::milliseconds(deadline.remainingTime()))) {
        // Reaped when it is gone; waiting for that here would hold up the
        // whole program.
        QProcess *overdue = process.release();
        QObject::connect(overdue, &QProcess::finished, overdue, &QObject::deleteLater);
        overdue->kill();
        throw std::runtime_error(QStringLiteral("%1 did not finish in time").arg(program).toStdString());
    }
    Result result;
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.out = decode(process->readAllStandardOutput());
    result.err = decode(process->readAllStandardError());
    if (logging == Logging::everyRun || result.exitCode != 0)
        qCDebug(lcTools).noquote() << program << arguments.join(QLatin1Char(' ')) << "exited with" << result.exitCode
                                   << "in" << clock.elapsed() << "ms";
    co_return result;
}

} // namespace qrion
