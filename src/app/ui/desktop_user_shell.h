#pragma once

#include <QString>

namespace qrion {

// Windows only (desktop_user_shell_win.cpp): asks the desktop's shell,
// Explorer, to open a URL. Explorer runs with the token of the user who is
// logged on, so the browser it starts does not inherit the client's
// elevation. False when no desktop shell answers.
class DesktopUserShell {
public:
    static bool open(const QString &url);
};

} // namespace qrion
