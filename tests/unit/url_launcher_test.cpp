/*
 * Checks how a link is to be opened, depending on the platform, on whether the process is root and
 * on who raised it. The decision is a value with a kind, a program and its arguments, so the table
 * can compare it without starting a browser.
 */
#include "platform/url_launcher.h"

#include <gtest/gtest.h>

#include "qt_test_printers.h"

using namespace qrion;

TEST(UrlLauncher, OpensAsTheDesktopUserNeverWithRaisedRights)
{
    using Kind = UrlLauncher::Kind;
    const QString url = QStringLiteral("https://pay.example/checkout?id=1&x=%20");
    // The user name and the URL are separate arguments, so no shell splits the URL at "&", and
    // "--" keeps runuser from reading what follows as its own options.
    const QStringList asAlice = {"-u", "alice", "--", "xdg-open", url};
    struct Case {
        const char *what;
        UrlLauncher::Context context;
        Kind kind;
        QString program;
        QStringList arguments;
    };
    // The last two strings are the sudo user and the pkexec user. They matter only when the
    // process is root: sudo's user wins unless it is empty or root, then pkexec's is tried. With
    // ("root", "alice") the link opens as alice; with ("root", "root") nobody else is left and
    // desktop services open it.
    const Case cases[] = {
        {"Windows: always through the shell", {true, false, "", ""}, Kind::desktopShell, "", {}},
        {"Windows ignores sudo's variable", {true, false, "alice", ""}, Kind::desktopShell, "", {}},
        {"an ordinary user opens it", {false, false, "", ""}, Kind::desktopServices, "", {}},
        {"a user's own sudo left behind", {false, false, "alice", ""}, Kind::desktopServices, "", {}},
        {"root by sudo", {false, true, "alice", ""}, Kind::commandAsUser, "runuser", asAlice},
        {"root by pkexec", {false, true, "", "alice"}, Kind::commandAsUser, "runuser", asAlice},
        {"sudo inside pkexec: sudo's user", {false, true, "alice", "bob"}, Kind::commandAsUser, "runuser", asAlice},
        {"sudo by root itself, pkexec by a user", {false, true, "root", "alice"}, Kind::commandAsUser, "runuser", asAlice},
        {"root's own session", {false, true, "", ""}, Kind::desktopServices, "", {}},
        {"root by sudo from root", {false, true, "root", "root"}, Kind::desktopServices, "", {}},
    };
    for (const Case &c : cases) {
        const UrlLauncher::Choice choice = UrlLauncher::choose(c.context, url);
        EXPECT_EQ(choice.kind, c.kind) << c.what;
        EXPECT_EQ(choice.program, c.program) << c.what;
        EXPECT_EQ(choice.arguments, c.arguments) << c.what;
    }
}
