#include "windows/desktop_autostart.h"

#include "tunnel/tunnel_failure.h"
#include "util/log_categories.h"
#include "windows/admin_only_path.h"
#include "windows/system_tool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>

#include <sddl.h>

#include <vector>
#else
#include <unistd.h>
#endif

namespace qrion {
namespace {

QCoro::Task<> removeRunValue(TunnelTimings timings)
{
    const QStringList arguments{"delete", DesktopAutostart::kRunKey, "/v", DesktopAutostart::kValueName, "/f"};
    co_await SystemTool::run(QStringLiteral("reg"), arguments, timings.toolLimit);
}

QString besideProgram(const QString &executablePath, const char *name)
{
    return QDir::toNativeSeparators(QDir(QFileInfo(executablePath).absolutePath()).filePath(QString::fromLatin1(name)));
}

} // namespace

QString DesktopAutostart::taskName(const QString &userId)
{
    return QString::fromLatin1(kTaskFolder) + QStringLiteral("Autostart ") + userId;
}

QByteArray DesktopAutostart::taskDefinition(const QString &executablePath, const QString &userId)
{
    const QString executable = QDir::toNativeSeparators(QFileInfo(executablePath).absoluteFilePath()).toHtmlEscaped();
    const QString user = userId.toHtmlEscaped();
    const QString text = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <SecurityDescriptor>D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FR;;;%2)</SecurityDescriptor>
    <Description>Quellarion: start at Windows sign-in</Description>
  </RegistrationInfo>
  <Triggers>
    <LogonTrigger>
      <Enabled>true</Enabled>
      <UserId>%2</UserId>
    </LogonTrigger>
  </Triggers>
  <Principals>
    <Principal id="Author">
      <UserId>%2</UserId>
      <LogonType>InteractiveToken</LogonType>
      <RunLevel>HighestAvailable</RunLevel>
    </Principal>
  </Principals>
  <Settings>
    <AllowStartOnDemand>false</AllowStartOnDemand>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>
    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>
    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>
    <Priority>5</Priority>
  </Settings>
  <Actions Context="Author">
    <Exec>
      <Command>%1</Command>
    </Exec>
  </Actions>
</Task>
)")
                             .arg(executable, user);
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

QString DesktopAutostart::currentUserId()
{
#ifdef Q_OS_WIN
    QString sid;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        LPWSTR text = nullptr;
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
            && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
        CloseHandle(token);
    }
    return sid;
#else
    // The SID form Windows gives a Unix user.
    return QStringLiteral("S-1-22-1-%1").arg(::getuid());
#endif
}

QCoro::Task<bool> DesktopAutostart::isEnabled(QString userId, TunnelTimings timings)
{
    try {
        const QStringList arguments{"/Query", "/TN", taskName(userId)};
        const SystemTool::Result result = co_await SystemTool::run(QStringLiteral("schtasks"), arguments, timings.toolLimit);
        co_return result.exitCode == 0;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<> DesktopAutostart::setEnabled(bool enabled, QString executablePath, QString userId, TunnelTimings timings)
{
    if (userId.isEmpty())
        throw std::runtime_error("the user's SID is unknown");
    if (!enabled) {
        const QStringList arguments{"/Delete", "/TN", taskName(userId), "/F"};
        co_await SystemTool::run(QStringLiteral("schtasks"), arguments, timings.toolLimit);
        co_await removeRunValue(timings);
        co_return;
    }
    co_await createTask(executablePath, userId, timings);
    co_await removeRunValue(timings);
}

QCoro::Task<bool> DesktopAutostart::carryOverRunValue(QString executablePath, QString userId, TunnelTimings timings)
{
    qCInfo(lcTunnel) << "looking for a start at log-on an earlier version set";
    try {
        QFile::remove(besideProgram(executablePath, kLegacyLauncher));
        const QStringList query{"query", kRunKey, "/v", kValueName};
        if ((co_await SystemTool::run(QStringLiteral("reg"), query, timings.toolLimit)).exitCode != 0)
            co_return false;
        if (userId.isEmpty())
            throw std::runtime_error("the user's SID is unknown");
        co_await createTask(executablePath, userId, timings);
        // The old value stays until the task stands in for it: a later
        // start tries again.
        if (!co_await isEnabled(userId, timings))
            co_return false;
        co_await removeRunValue(timings);
        co_return true;
    } catch (const std::exception &error) {
        qCWarning(lcTunnel) << "start at log-on could not be carried over:" << error.what();
    }
    co_return false;
}

QCoro::Task<> DesktopAutostart::createTask(QString executablePath, QString userId, TunnelTimings timings)
{
    if (!AdminOnlyPath::holds(QFileInfo(executablePath).filesystemAbsoluteFilePath()))
        throw TunnelFailure(TunnelFailure::Kind::unprotectedProgramFolder,
                            "the program's folder can be changed by others than administrators");
    const QString name = taskName(userId);
    const QString definition = besideProgram(executablePath, kDefinitionFile);
    const auto removeDefinition = qScopeGuard([definition] { QFile::remove(definition); });
    QFile file(definition);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(taskDefinition(executablePath, userId)) < 0 || !file.flush())
        throw std::runtime_error("cannot write " + definition.toStdString());
    file.close();
    const QStringList arguments{"/Create", "/TN", name, "/XML", definition, "/F"};
    co_await SystemTool::run(QStringLiteral("schtasks"), arguments, timings.toolLimit);
}

} // namespace qrion
