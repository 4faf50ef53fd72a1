#include "standin_env.h"

#include "run_task.h"
#include "windows/desktop_autostart.h"
#include "windows/system_tool.h"

#include <QDir>

#include "printers.h"

#include <gtest/gtest.h>

using namespace qrion;
using namespace std::chrono_literals;
using qrion::testing::runTask;

namespace {

const QString kUser = QStringLiteral("S-1-5-21-1004336348-1177238915-682003330-1001");
const QString kTask = QStringLiteral("\\Quellarion\\Autostart ") + kUser;

QJsonObject storedTask(const StandinEnv &env)
{
    return env.state().value("tasks").toObject().value(kTask).toObject();
}

QStringList runValues(const StandinEnv &env)
{
    return env.state().value("registry").toObject().value(DesktopAutostart::kRunKey).toObject().keys();
}

} // namespace

TEST(DesktopAutostart, CreatesReadsBackAndRemovesTheLogonTask)
{
    StandinEnv env;
    QTemporaryDir install;
    const QString executable = QDir(install.path()).filePath("quellarion");
    const QString definition = QDir::toNativeSeparators(QDir(install.path()).filePath("quellarion-logon-task.xml"));
    // An earlier version's record: a Run value that started the launcher script.
    runTask(SystemTool::run("reg", {"add", DesktopAutostart::kRunKey, "/v", "Quellarion", "/t", "REG_SZ", "/d",
                                    "wscript.exe \"C:\\Program Files\\Quellarion\\launch-vpn.vbs\"", "/f"},
                            5s));
    env.clearLog();

    EXPECT_FALSE(runTask(DesktopAutostart::isEnabled(kUser)));
    runTask(DesktopAutostart::setEnabled(true, executable, kUser));
    EXPECT_TRUE(runTask(DesktopAutostart::isEnabled(kUser)));
    EXPECT_FALSE(QFile::exists(definition)) << "the definition is gone once the task exists";
    EXPECT_TRUE(runValues(env).isEmpty());

    // What the scheduler made of the definition: the client itself, at this
    // user's log-on only, elevated without a prompt, and kept running on
    // batteries, past three days, at normal priority.
    const QJsonObject task = storedTask(env);
    EXPECT_EQ(task.value("command").toString(), QDir::toNativeSeparators(executable));
    EXPECT_FALSE(task.contains("arguments"));
    EXPECT_EQ(task.value("trigger").toString(), "logon");
    EXPECT_EQ(task.value("logonUser").toString(), kUser);
    EXPECT_EQ(task.value("userId").toString(), kUser);
    EXPECT_EQ(task.value("logonType").toString(), "InteractiveToken");
    EXPECT_EQ(task.value("runLevel").toString(), "HighestAvailable");
    const QJsonObject settings = task.value("settings").toObject();
    EXPECT_EQ(settings.value("DisallowStartIfOnBatteries").toString(), "false");
    EXPECT_EQ(settings.value("StopIfGoingOnBatteries").toString(), "false");
    EXPECT_EQ(settings.value("ExecutionTimeLimit").toString(), "PT0S");
    EXPECT_EQ(settings.value("Priority").toString(), "5");
    EXPECT_EQ(settings.value("MultipleInstancesPolicy").toString(), "IgnoreNew");

    // Switching on again replaces the task; another user's task is another one.
    runTask(DesktopAutostart::setEnabled(true, executable, kUser));
    EXPECT_FALSE(runTask(DesktopAutostart::isEnabled(QStringLiteral("S-1-5-21-1-2-3-1002"))));

    runTask(DesktopAutostart::setEnabled(false, executable, kUser));
    EXPECT_FALSE(runTask(DesktopAutostart::isEnabled(kUser)));
    // Switching off twice: the refused second delete is not an error.
    runTask(DesktopAutostart::setEnabled(false, executable, kUser));

    const QString run = DesktopAutostart::kRunKey;
    const QStringList create{"schtasks", "/Create", "/TN", kTask, "/XML", definition, "/F"};
    const QStringList remove{"schtasks", "/Delete", "/TN", kTask, "/F"};
    const QStringList query{"schtasks", "/Query", "/TN", kTask};
    const QStringList dropRunValue{"reg", "delete", run, "/v", "Quellarion", "/f"};
    const QList<QStringList> expected{
        query, create, dropRunValue, query, create, dropRunValue,
        {"schtasks", "/Query", "/TN", "\\Quellarion\\Autostart S-1-5-21-1-2-3-1002"},
        remove, dropRunValue, query, remove, dropRunValue,
    };
    EXPECT_EQ(env.log(), expected);
}

TEST(DesktopAutostart, ARefusedOrImpossibleChangeShowsAsTheRealState)
{
    StandinEnv env;
    QTemporaryDir install;
    const QString executable = QDir(install.path()).filePath("quellarion");
    env.failOn("schtasks", {"/Create"}, 1, "ERROR: Access is denied.\r\n");
    runTask(DesktopAutostart::setEnabled(true, executable, kUser));
    EXPECT_FALSE(runTask(DesktopAutostart::isEnabled(kUser)));
    EXPECT_FALSE(QFile::exists(QDir(install.path()).filePath("quellarion-logon-task.xml")));

    // A folder the definition cannot be written to: nothing runs.
    env.clearLog();
    EXPECT_THROW(runTask(DesktopAutostart::setEnabled(true, QDir(install.path()).filePath("gone/quellarion"), kUser)),
                 std::runtime_error);
    EXPECT_TRUE(env.log().isEmpty());

    env.failOn("schtasks", {"/Query"}, 1);
    EXPECT_FALSE(runTask(DesktopAutostart::isEnabled(kUser)));
}

TEST(DesktopAutostart, TheDefinitionIsUtf16WithItsMarkAndEscapesWhatItNames)
{
    const QByteArray bytes = DesktopAutostart::taskDefinition(QStringLiteral("/opt/R&D <x>/quellarion"), kUser);
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.startsWith(R"(<?xml version="1.0" encoding="UTF-16"?>)"));
    EXPECT_TRUE(text.contains(QStringLiteral("<Command>%1</Command>")
                                  .arg(QDir::toNativeSeparators("/opt/R&amp;D &lt;x&gt;/quellarion"))));
    EXPECT_TRUE(DesktopAutostart::currentUserId().startsWith("S-1-"));
}
