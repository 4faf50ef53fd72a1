#include "windows/desktop_url_scheme.h"

#include "windows/system_tool.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcScheme, "qrion.scheme")

// The data of the one value a "reg query" printed: the text after its type.
QString queriedData(const QString &output)
{
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const qsizetype type = line.indexOf(QLatin1String("    REG_SZ    "));
        if (type >= 0)
            return line.mid(type + 14).trimmed();
    }
    return {};
}

} // namespace

QString DesktopUrlScheme::openCommand(const QString &executablePath)
{
    return QStringLiteral("\"%1\" \"%2\"")
        .arg(QDir::toNativeSeparators(QFileInfo(executablePath).absoluteFilePath()), QStringLiteral("%1"));
}

QCoro::Task<> DesktopUrlScheme::ensureRegistered(QString executablePath, TunnelTimings timings)
{
    const QString command = openCommand(executablePath);
    try {
        const SystemTool::Result current =
            co_await SystemTool::run(QStringLiteral("reg"), {"query", kCommandKey, "/ve"}, timings.toolLimit);
        const SystemTool::Result marker =
            co_await SystemTool::run(QStringLiteral("reg"), {"query", kSchemeKey, "/v", "URL Protocol"}, timings.toolLimit);
        if (current.exitCode == 0 && queriedData(current.out) == command && marker.exitCode == 0)
            co_return;
        co_await SystemTool::runEach(QStringLiteral("reg"),
                                     {{"add", kSchemeKey, "/ve", "/t", "REG_SZ", "/d", "URL:Quellarion", "/f"},
                                      {"add", kSchemeKey, "/v", "URL Protocol", "/t", "REG_SZ", "/d", "", "/f"},
                                      {"add", kCommandKey, "/ve", "/t", "REG_SZ", "/d", command, "/f"}},
                                     timings.toolLimit);
        qCInfo(lcScheme) << "link scheme registered for" << command;
    } catch (const std::exception &error) {
        qCWarning(lcScheme) << "cannot register the link scheme:" << error.what();
    }
}

} // namespace qrion
