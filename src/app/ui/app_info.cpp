/*
 * Answers the screens' questions about the application from the Qt application's version and the
 * shared configuration, read at each call.
 */
#include "app_info.h"

#include "config/app_config.h"

#include <QCoreApplication>

namespace qrion {

QString AppInfo::versionLabel() const
{
    return versionLabelFor(QCoreApplication::applicationVersion());
}

QString AppInfo::webSiteUrl() const
{
    return AppConfig::instance().webSiteUrl;
}

QString AppInfo::supportBotUrl() const
{
    return AppConfig::instance().supportBotUrl;
}

QString AppInfo::versionLabelFor(const QString &productVersion)
{
    if (productVersion.isEmpty())
        return QString();
    // split() yields at least one piece, so at(0) is valid even without a plus; only the second
    // piece needs the size check.
    const QStringList pieces = productVersion.split(QLatin1Char('+'));
    const QString build = pieces.size() > 1 ? pieces.at(1) : QString();
    return tr("Версия %1 (%2)").arg(pieces.at(0), build);
}

} // namespace qrion
