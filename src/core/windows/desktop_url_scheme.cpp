/*
 * Registers a link scheme by running reg one call at a time: two queries, then three adds unless
 * the queries already show the wanted state. The string from openCommand is both compared with the
 * stored command and written, so the two cannot differ in format. queriedData extracts the stored
 * one from the query's text.
 */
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
        // The match spans 4 spaces, 6 characters and 4 spaces, hence the 14 skipped below;
        // trimming also drops the carriage return left by splitting on line feeds.
        const qsizetype type = line.indexOf(QLatin1String("    REG_SZ    "));
        if (type >= 0)
            return line.mid(type + 14).trimmed();
    }
    return {};
}

} // namespace

QString DesktopUrlScheme::openCommand(const QString &executablePath)
{
    // Both arguments are filled in one pass, so the %1 inserted for %2 survives for the shell to
    // replace: C:\Apps\q.exe gives "C:\Apps\q.exe" "%1".
    return QStringLiteral("\"%1\" \"%2\"")
        .arg(QDir::toNativeSeparators(QFileInfo(executablePath).absoluteFilePath()), QStringLiteral("%1"));
}

QCoro::Task<> DesktopUrlScheme::ensureRegistered(QString executablePath, TunnelTimings timings)
{
    const QString reg = QStringLiteral("reg");
    const QString scheme = QString::fromLatin1(kSchemeKey);
    const QString commandKey = QString::fromLatin1(kCommandKey);
    const QString marker = QStringLiteral("URL Protocol");
    const QString command = openCommand(executablePath);
    const QStringList queryCommand{QStringLiteral("query"), commandKey, QStringLiteral("/ve")};
    const QStringList queryMarker{QStringLiteral("query"), scheme, QStringLiteral("/v"), marker};
    const QList<QStringList> writes{
        {QStringLiteral("add"), scheme, QStringLiteral("/ve"), QStringLiteral("/t"), QStringLiteral("REG_SZ"),
         QStringLiteral("/d"), QStringLiteral("URL:Quellarion"), QStringLiteral("/f")},
        {QStringLiteral("add"), scheme, QStringLiteral("/v"), marker, QStringLiteral("/t"), QStringLiteral("REG_SZ"),
         QStringLiteral("/d"), QString(), QStringLiteral("/f")},
        {QStringLiteral("add"), commandKey, QStringLiteral("/ve"), QStringLiteral("/t"), QStringLiteral("REG_SZ"),
         QStringLiteral("/d"), command, QStringLiteral("/f")},
    };
    try {
        const SystemTool::Result current = co_await SystemTool::run(reg, queryCommand, timings.toolLimit);
        const SystemTool::Result present = co_await SystemTool::run(reg, queryMarker, timings.toolLimit);
        // The marker only has to exist, but the command must match exactly, case included: an
        // executable moved elsewhere gets all three values rewritten.
        if (current.exitCode == 0 && queriedData(current.out) == command && present.exitCode == 0)
            co_return;
        bool written = true;
        for (const QStringList &write : writes) {
            const SystemTool::Result result = co_await SystemTool::run(reg, write, timings.toolLimit);
            // A refused write does not stop the later ones; it only turns the final message into a
            // warning.
            written = written && result.exitCode == 0;
        }
        if (written)
            qCInfo(lcScheme) << "link scheme registered for" << command;
        else
            qCWarning(lcScheme) << "reg refused to register the link scheme";
    } catch (const std::exception &error) {
        qCWarning(lcScheme) << "cannot register the link scheme:" << error.what();
    }
}

} // namespace qrion
