// The adapter listing parser, kept apart from the process code so that the
// fuzz target can build it alone.
#include "windows/desktop_tun.h"

#include <QRegularExpression>

namespace qrion {

std::optional<DesktopTun::Interface> DesktopTun::parseWintunInterface(const QString &text)
{
    static const QRegularExpression row(QStringLiteral("^\\s*(\\d+)\\s+\\S+\\s+\\S+\\s+\\S+\\s+(.+?)\\s*$"));
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n|\\r"));
    for (const QString &line : text.split(lineBreak)) {
        const QRegularExpressionMatch match = row.match(line);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(2).trimmed();
        if (name.toLower() != QLatin1String("wintun"))
            continue;
        bool ok = false;
        const int index = match.captured(1).toInt(&ok);
        if (ok)
            return Interface{index, name};
    }
    return std::nullopt;
}

} // namespace qrion
