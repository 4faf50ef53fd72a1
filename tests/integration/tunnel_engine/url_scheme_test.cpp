#include "standin_env.h"

#include "run_task.h"
#include "windows/desktop_url_scheme.h"

#include <QDir>

#include "printers.h"

#include <gtest/gtest.h>

using namespace qrion;
using qrion::testing::runTask;

TEST(DesktopUrlScheme, WritesTheSchemeOnceAndAgainWhenTheCommandDiffers)
{
    StandinEnv env;
    const QTemporaryDir install;
    const QString executable = QDir(install.path()).filePath("quellarion");
    const QString moved = QDir(install.path()).filePath("moved/quellarion");
    const QString scheme = DesktopUrlScheme::kSchemeKey;
    const QString command = DesktopUrlScheme::kCommandKey;
    const QStringList queries[] = {{"reg", "query", command, "/ve"}, {"reg", "query", scheme, "/v", "URL Protocol"}};
    // Only the last of the three writes depends on the path, yet a changed path is expected to
    // repeat them all.
    const auto writes = [&](const QString &path) {
        return QList<QStringList>{
            {"reg", "add", scheme, "/ve", "/t", "REG_SZ", "/d", "URL:Quellarion", "/f"},
            {"reg", "add", scheme, "/v", "URL Protocol", "/t", "REG_SZ", "/d", "", "/f"},
            {"reg", "add", command, "/ve", "/t", "REG_SZ", "/d", DesktopUrlScheme::openCommand(path), "/f"},
        };
    };

    // Missing: written. Present and the same: only read. Another path: rewritten.
    runTask(DesktopUrlScheme::ensureRegistered(executable));
    runTask(DesktopUrlScheme::ensureRegistered(executable));
    runTask(DesktopUrlScheme::ensureRegistered(moved));

    QList<QStringList> expected{queries[0], queries[1]};
    expected += writes(executable);
    // Two queries belong to the second call, which writes nothing, and two to the third. The whole
    // log is 5 + 2 + 5 = 12 commands.
    expected += {queries[0], queries[1], queries[0], queries[1]};
    expected += writes(moved);
    EXPECT_EQ(env.log(), expected);
    // Both parts are quoted so that a path with spaces stays one argument, and %1 must survive
    // literally for Windows to replace with the link.
    EXPECT_EQ(DesktopUrlScheme::openCommand(QStringLiteral("/opt/q/quellarion")),
              QStringLiteral(R"("/opt/q/quellarion" "%1")"));
}

TEST(DesktopUrlScheme, ARefusedWriteIsNoFailure)
{
    StandinEnv env;
    env.failOn("reg", {"add"}, 1, "ERROR: Access is denied.\r\n");
    runTask(DesktopUrlScheme::ensureRegistered(QStringLiteral("/opt/quellarion/quellarion")));
    // Two queries plus three adds: a refused first add does not stop the other two.
    EXPECT_EQ(env.log().size(), 5);
    // Asked again, it tries again: nothing was stored.
    runTask(DesktopUrlScheme::ensureRegistered(QStringLiteral("/opt/quellarion/quellarion")));
    EXPECT_EQ(env.log().size(), 10);
}
