#include "windows/system_tool.h"

#include <QCoroProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QStringDecoder>

#include <memory>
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
    if (tool == QLatin1String("powershell"))
        return QDir::toNativeSeparators(system.filePath(QStringLiteral("WindowsPowerShell/v1.0/") + file));
    return QDir::toNativeSeparators(system.filePath(file));
#else
    return tool;
#endif
}

QString SystemTool::decode(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(bytes);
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
    co_return co_await qCoro(process).waitForFinished(limit);
}

QCoro::Task<SystemTool::Result> SystemTool::run(QString tool, QStringList arguments, std::chrono::milliseconds limit)
{
    const QString program = path(tool);
    co_return co_await runFile(program, arguments, limit);
}

QCoro::Task<> SystemTool::runEach(QString tool, QList<QStringList> commands, std::chrono::milliseconds limit)
{
    for (const QStringList &command : std::as_const(commands)) {
        try {
            const Result result = co_await run(tool, command, limit);
            if (result.exitCode != 0)
                qCDebug(lcTools) << tool << command.mid(0, 4) << "exited with" << result.exitCode;
        } catch (const std::exception &error) {
            qCDebug(lcTools) << tool << "failed:" << error.what();
        }
    }
}

QCoro::Task<SystemTool::Result> SystemTool::runFile(QString program, QStringList arguments,
                                                    std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->start(QIODevice::ReadOnly);
    if (!co_await qCoro(*process).waitForStarted(limit))
        throw std::runtime_error(QStringLiteral("не удалось запустить %1: %2").arg(program, process->errorString()).toStdString());
    if (!co_await qCoro(*process).waitForFinished(limit)) {
        process->kill();
        process->waitForFinished(1000);
        throw std::runtime_error(QStringLiteral("%1 не завершился вовремя").arg(program).toStdString());
    }
    Result result;
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.out = decode(process->readAllStandardOutput());
    result.err = decode(process->readAllStandardError());
    qCDebug(lcTools).noquote() << program << arguments.join(QLatin1Char(' ')) << "exited with" << result.exitCode << "in"
                               << clock.elapsed() << "ms";
    co_return result;
}

} // namespace qrion
