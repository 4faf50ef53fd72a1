#include "standin_env.h"

#include "run_task.h"
#include "windows/desktop_autostart.h"

#include <QDir>
#include <QFile>

#include "printers.h"

#include <gtest/gtest.h>

using namespace qrion;
using qrion::testing::runTask;

namespace {

QString storedValue(const StandinEnv &env)
{
    return env.state()
        .value("registry").toObject()
        .value(DesktopAutostart::kRunKey).toObject()
        .value(DesktopAutostart::kValueName).toObject()
        .value("data").toString();
}

} // namespace

TEST(DesktopAutostart, WritesReadsBackAndRemovesTheRunValue)
{
    StandinEnv env;
    QTemporaryDir install;
    const QString executable = QDir(install.path()).filePath("quellarion");

    EXPECT_FALSE(runTask(DesktopAutostart::isEnabled()));
    runTask(DesktopAutostart::setEnabled(true, executable));
    EXPECT_TRUE(runTask(DesktopAutostart::isEnabled()));
    EXPECT_EQ(storedValue(env), QStringLiteral("\"%1\"").arg(executable));

    // With the launcher beside the executable, the value runs it instead;
    // switching on again replaces the data.
    QFile launcher(QDir(install.path()).filePath("launch-vpn.vbs"));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.close();
    runTask(DesktopAutostart::setEnabled(true, executable));
    EXPECT_EQ(storedValue(env), QStringLiteral("wscript.exe \"%1\"").arg(launcher.fileName()));

    runTask(DesktopAutostart::setEnabled(false, executable));
    EXPECT_FALSE(runTask(DesktopAutostart::isEnabled()));
    // Switching off twice: the refused second delete is not an error.
    runTask(DesktopAutostart::setEnabled(false, executable));

    const QString key = DesktopAutostart::kRunKey;
    const QList<QStringList> expected{
        {"reg", "query", key, "/v", "Quellarion"},
        {"reg", "add", key, "/v", "Quellarion", "/t", "REG_SZ", "/d", QStringLiteral("\"%1\"").arg(executable), "/f"},
        {"reg", "query", key, "/v", "Quellarion"},
        {"reg", "add", key, "/v", "Quellarion", "/t", "REG_SZ", "/d",
         QStringLiteral("wscript.exe \"%1\"").arg(launcher.fileName()), "/f"},
        {"reg", "delete", key, "/v", "Quellarion", "/f"},
        {"reg", "query", key, "/v", "Quellarion"},
        {"reg", "delete", key, "/v", "Quellarion", "/f"},
    };
    EXPECT_EQ(env.log(), expected);
}

TEST(DesktopAutostart, ARefusedRegShowsAsNotEnabled)
{
    StandinEnv env;
    env.failOn("reg", {"add"}, 1, "ERROR: Access is denied.\r\n");
    runTask(DesktopAutostart::setEnabled(true, QStringLiteral("/opt/quellarion/quellarion")));
    EXPECT_FALSE(runTask(DesktopAutostart::isEnabled()));
    env.failOn("reg", {"query"}, 1);
    EXPECT_FALSE(runTask(DesktopAutostart::isEnabled()));
}
