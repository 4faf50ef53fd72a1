/*
 * Picks the way to open a URL from the context alone and starts nothing itself.
 */
#include "platform/url_launcher.h"

namespace qrion {

UrlLauncher::Choice UrlLauncher::choose(const Context &context, const QString &url)
{
    if (context.windows)
        return {Kind::desktopShell, {}, {}};
    if (!context.root)
        return {Kind::desktopServices, {}, {}};
    const QString root = QStringLiteral("root");
    // The sudo user comes first: with sudoUser "root" and pkexecUser "alice", the first is skipped
    // and the command runs as alice.
    for (const QString &user : {context.sudoUser, context.pkexecUser}) {
        if (!user.isEmpty() && user != root)
            return {Kind::commandAsUser, QStringLiteral("runuser"),
                    {QStringLiteral("-u"), user, QStringLiteral("--"), QStringLiteral("xdg-open"), url}};
    }
    // Root's own session: nobody else to open it for.
    return {Kind::desktopServices, {}, {}};
}

} // namespace qrion
