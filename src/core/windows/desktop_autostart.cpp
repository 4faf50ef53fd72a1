#include "windows/desktop_autostart.h"

#include "windows/system_tool.h"

#include <QDir>
#include <QFileInfo>

namespace qrion {

QCoro::Task<bool> DesktopAutostart::isEnabled(TunnelTimings timings)
{
    try {
        const QStringList arguments{"query", kRunKey, "/v", kValueName};
        const SystemTool::Result result = co_await SystemTool::run(QStringLiteral("reg"), arguments, timings.toolLimit);
        co_return result.exitCode == 0;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<> DesktopAutostart::setEnabled(bool enabled, QString executablePath, TunnelTimings timings)
{
    const QStringList arguments = enabled
        ? QStringList{"add", kRunKey, "/v", kValueName, "/t", "REG_SZ", "/d", launchCommand(executablePath), "/f"}
        : QStringList{"delete", kRunKey, "/v", kValueName, "/f"};
    co_await SystemTool::run(QStringLiteral("reg"), arguments, timings.toolLimit);
}

QString DesktopAutostart::launchCommand(const QString &executablePath)
{
    const QString executable = QDir::toNativeSeparators(QFileInfo(executablePath).absoluteFilePath());
    const QString script =
        QDir::toNativeSeparators(QDir(QFileInfo(executablePath).absolutePath()).filePath(QStringLiteral("launch-vpn.vbs")));
    // wscript.exe is found by Windows in the system folder when the value
    // is run at log-on.
    if (QFileInfo(script).isFile())
        return QStringLiteral("wscript.exe \"%1\"").arg(script);
    return QStringLiteral("\"%1\"").arg(executable);
}

} // namespace qrion
