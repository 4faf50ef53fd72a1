#include "windows/child_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qrion {
namespace {

QString folderOf(const QString &program)
{
    const QString found = QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QString() : QDir::toNativeSeparators(QFileInfo(found).absolutePath());
}

} // namespace

QStringList ChildEnvironment::passedNames()
{
#ifdef Q_OS_WIN
    return {};
#else
    return {QStringLiteral("QRION_STANDIN_LOG"), QStringLiteral("QRION_STANDIN_STATE"), QStringLiteral("ASAN_OPTIONS"),
            QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS")};
#endif
}

QProcessEnvironment ChildEnvironment::forProgram(const QString &program)
{
    QProcessEnvironment environment;
    QStringList path;
#ifdef Q_OS_WIN
    // From the system, not from the variables of the same names.
    wchar_t buffer[MAX_PATH];
    const UINT windowsLength = GetSystemWindowsDirectoryW(buffer, MAX_PATH);
    const QString windows = QString::fromWCharArray(buffer, static_cast<int>(windowsLength));
    const UINT systemLength = GetSystemDirectoryW(buffer, MAX_PATH);
    path << QString::fromWCharArray(buffer, static_cast<int>(systemLength));
    const QString temporary = QDir::toNativeSeparators(QDir(windows).filePath(QStringLiteral("Temp")));
    environment.insert(QStringLiteral("SystemRoot"), windows);
    environment.insert(QStringLiteral("windir"), windows);
    environment.insert(QStringLiteral("TEMP"), temporary);
    environment.insert(QStringLiteral("TMP"), temporary);
    const QChar separator = QLatin1Char(';');
#else
    path << QStringLiteral("/usr/bin") << QStringLiteral("/bin");
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    for (const QString &name : passedNames()) {
        if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
            environment.insert(name, qEnvironmentVariable(name.toLocal8Bit().constData()));
    }
    const QChar separator = QLatin1Char(':');
#endif
    const QString own = folderOf(program);
    if (!own.isEmpty())
        path << own;
    environment.insert(QStringLiteral("PATH"), path.join(separator));
    return environment;
}

} // namespace qrion
