#pragma once

#include <QString>
#include <QStringList>

namespace qrion {

// How a link or page reaches the desktop user's own programs. The client
// runs with raised rights (elevated on Windows; as root when started so
// elsewhere), and a browser started with them would carry them too.
class UrlLauncher {
public:
    enum class Kind {
        // Qt's own opener, with the client's rights (they are the user's).
        desktopServices,
        // The desktop's shell opens it (Windows: Explorer, with the token
        // of the user who is logged on).
        desktopShell,
        // `program` with `arguments` (the URL last) runs it as the user.
        commandAsUser,
    };

    // What the choice depends on.
    struct Context {
        bool windows = false;
        // Not Windows: running as root.
        bool root = false;
        // The user who ran sudo (SUDO_USER), and the user named by
        // pkexec's PKEXEC_UID; "" when not started so.
        QString sudoUser;
        QString pkexecUser;
    };

    struct Choice {
        Kind kind = Kind::desktopServices;
        QString program;
        QStringList arguments;
    };

    static Choice choose(const Context &context, const QString &url);
};

} // namespace qrion
