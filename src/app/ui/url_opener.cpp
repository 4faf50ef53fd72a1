/*
 * Checks URLs and hands them to the system by a route that depends on the platform and on the user
 * the process runs as. Calls to openWeb() narrow the scheme and then go through open(), which
 * either records the URL or launches it. Recording also changes what canOpen() answers, so tests
 * need no installed applications.
 */
#include "url_opener.h"

#include "config/app_config.h"
#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>

#ifdef Q_OS_WIN
#include "desktop_user_shell.h"

#include <QSettings>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace qrion {
namespace {

UrlLauncher::Context launchContext()
{
    UrlLauncher::Context context;
#ifdef Q_OS_WIN
    context.windows = true;
#else
    context.root = ::geteuid() == 0;
    context.sudoUser = qEnvironmentVariable("SUDO_USER");
    bool numeric = false;
    // An unset or malformed variable converts to 0, which is root's id, so the numeric flag
    // decides whether the user is looked up at all.
    const uint uid = qEnvironmentVariable("PKEXEC_UID").toUInt(&numeric);
    if (const passwd *user = numeric ? ::getpwuid(uid) : nullptr)
        context.pkexecUser = QString::fromLocal8Bit(user->pw_name);
#endif
    return context;
}

bool launch(const QUrl &url)
{
    const UrlLauncher::Choice choice = UrlLauncher::choose(launchContext(), url.toString(QUrl::FullyEncoded));
    switch (choice.kind) {
    case UrlLauncher::Kind::desktopShell:
#ifdef Q_OS_WIN
        return DesktopUserShell::open(url.toString(QUrl::FullyEncoded));
#else
        return false;
#endif
    case UrlLauncher::Kind::commandAsUser:
        // True means that the command started, not that the page was shown.
        return QProcess::startDetached(choice.program, choice.arguments);
    case UrlLauncher::Kind::desktopServices:
        break;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace

bool UrlOpener::open(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // A text such as "page/1" parses as a relative URL, so the missing scheme has to be refused
    // separately.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return false;
    if (m_recording) {
        m_recorded.append(parsed.toString(QUrl::FullyEncoded));
        Q_EMIT recordedChanged();
        return true;
    }
    return launch(parsed);
}

bool UrlOpener::openWeb(const QString &url)
{
    // The scheme is compared in lower case, so "HTTPS" passes. The strict parse in open() can
    // still refuse the URL afterwards.
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    return open(url);
}

bool UrlOpener::canOpen(const QString &url) const
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme.isEmpty())
        return false;
    if (m_recording)
        return scheme.startsWith(QLatin1String("http")) || m_appLinksOpenable;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        return true;
#ifdef Q_OS_WIN
    // A URL scheme is handled when its class is registered with the shell.
    const QSettings classes(QStringLiteral("HKEY_CLASSES_ROOT\\") + scheme, QSettings::NativeFormat);
    // For the scheme "tg" this looks for the value "URL Protocol" under the class key "tg"; a key
    // without that value is not a URL handler.
    return classes.contains(QStringLiteral("URL Protocol"));
#else
    return true;
#endif
}

QString UrlOpener::telegramAppLink(const QString &webUrl, bool requireStart) const
{
    const QUrl url(webUrl);
    if (!url.isValid())
        return QString();
    const QUrlQuery query(url);
    const bool hasStart = query.hasQueryItem(QStringLiteral("start"));
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    // Scheme, start item and host must all pass when requireStart is set; the host is compared
    // without regard to case.
    if (requireStart
        && (!web || !hasStart || !AppConfig::instance().telegramWebHosts.contains(url.host(), Qt::CaseInsensitive)))
        return QString();
    // Empty parts are skipped, so "/bot/" gives "bot" as its first segment, while "/" gives none
    // and ends in an empty result.
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return QString();
    QUrlQuery appQuery;
    appQuery.addQueryItem(QStringLiteral("domain"), segments.first());
    // An existing start item is carried over even when it was not required. It is decoded here,
    // and the finished link is encoded as a whole below.
    if (hasStart)
        appQuery.addQueryItem(QStringLiteral("start"),
                              query.queryItemValue(QStringLiteral("start"), QUrl::FullyDecoded));
    QUrl app;
    app.setScheme(QStringLiteral("tg"));
    app.setHost(QStringLiteral("resolve"));
    app.setQuery(appQuery);
    return app.toString(QUrl::FullyEncoded);
}

void UrlOpener::clearRecorded()
{
    m_recorded.clear();
    Q_EMIT recordedChanged();
}

} // namespace qrion
