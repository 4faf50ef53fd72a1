#include "standin_env.h"

#include "run_task.h"
#include "windows/desktop_autostart.h"
#include "windows/system_tool.h"
#include "tunnel/tunnel_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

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

// The program file in `folder`, made there.
QString programIn(const QTemporaryDir &folder)
{
    const QString path = QDir(folder.path()).filePath("quellarion");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

// The old version's record: a Run value that started the launcher script.
void addRunValue()
{
    runTask(SystemTool::run("reg", {"add", DesktopAutostart::kRunKey, "/v", "Quellarion", "/t", "REG_SZ", "/d",
                                    "wscript.exe \"C:\\Program Files\\Quellarion\\launch-vpn.vbs\"", "/f"},
                            5s));
}

} // namespace

// Only administrators may change a folder the log-on task names; here
// root is the administrator, so the tests that register a task need it.
#define REQUIRE_ADMINISTRATOR()                                                                                     \
    if (::geteuid() != 0)                                                                                          \
    GTEST_SKIP() << "needs root: the program's folder must be one only the administrator (root) can change"

TEST(DesktopAutostart, CreatesReadsBackAndRemovesTheLogonTask)
{
    REQUIRE_ADMINISTRATOR();
    StandinEnv env;
    QTemporaryDir install;
    const QString executable = programIn(install);
    const QString definition = QDir::toNativeSeparators(QDir(install.path()).filePath("quellarion-logon-task.xml"));
    addRunValue();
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
    // Only the log-on starts it; administrators and the system alone may
    // change or run it, the user may read it.
    EXPECT_EQ(settings.value("AllowStartOnDemand").toString(), "false");
    EXPECT_EQ(task.value("securityDescriptor").toString(), "D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FR;;;" + kUser + ")");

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
    REQUIRE_ADMINISTRATOR();
    StandinEnv env;
    QTemporaryDir install;
    const QString executable = programIn(install);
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

// A copy run from a folder others can change (Downloads): the task would
// start whatever they put there, elevated. Nothing is registered, and the
// refusal says why.
TEST(DesktopAutostart, AProgramOthersCanChangeIsNeverRegistered)
{
    StandinEnv env;
    struct Case {
        const char *name;
        std::function<void(const QString &folder, const QString &program)> open;
    };
    const Case cases[] = {
        {"folder every account may write",
         [](const QString &folder, const QString &) { ::chmod(QFile::encodeName(folder).constData(), 0777); }},
        {"program every account may write",
         [](const QString &, const QString &program) { ::chmod(QFile::encodeName(program).constData(), 0666); }},
        {"folder owned by another account",
         [](const QString &folder, const QString &) { QProcess::execute("chown", {"nobody", folder}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir install;
        const QString executable = programIn(install);
        c.open(install.path(), executable);
        env.clearLog();
        try {
            runTask(DesktopAutostart::setEnabled(true, executable, kUser));
            ADD_FAILURE() << "registered";
        } catch (const TunnelFailure &failure) {
            EXPECT_EQ(failure.kind(), TunnelFailure::Kind::unprotectedProgramFolder);
        }
        EXPECT_TRUE(env.log().isEmpty());
        EXPECT_TRUE(storedTask(env).isEmpty());
    }
}

// The task starts the client elevated: no program of the user may start it
// on demand (schtasks /Run), as any could with the scheduler's defaults.
TEST(DesktopAutostart, TheUsersOtherProgramsCannotStartTheTask)
{
    REQUIRE_ADMINISTRATOR();
    StandinEnv env;
    QTemporaryDir install;
    const QString executable = programIn(install);
    // The task of the account whose programs try it.
    const QString user = QStringLiteral("S-1-22-1-%1").arg(65534);
    const QString task = QStringLiteral("\\Quellarion\\Autostart ") + user;
    runTask(DesktopAutostart::setEnabled(true, executable, user));
    ASSERT_TRUE(runTask(DesktopAutostart::isEnabled(user)));
    // The stand-ins' state, open to the second account for this test.
    ASSERT_EQ(QProcess::execute("chmod", {"-R", "a+rwX", QFileInfo(env.stateDir()).absolutePath()}), 0);
    QProcess other;
    other.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                            QDir(StandinEnv::standinsDir()).filePath("schtasks"), "/Run", "/TN", task});
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_NE(other.exitCode(), 0) << other.readAllStandardOutput().toStdString();
    // Nor the administrator: only the log-on starts it.
    EXPECT_NE(runTask(SystemTool::run("schtasks", {"/Run", "/TN", task}, 5s)).exitCode, 0);
    EXPECT_EQ(env.state().value("tasks").toObject().value(task).toObject().value("runs").toInt(), 0);
}

// An update from a version that started at log-on through the Run value
// and its script: the choice carries over to the task, the broken entry and
// the script go.
TEST(DesktopAutostart, AnUpdateCarriesTheRunValueOverToTheTask)
{
    REQUIRE_ADMINISTRATOR();
    StandinEnv env;
    QTemporaryDir install;
    const QString executable = programIn(install);
    const QString script = QDir(install.path()).filePath("launch-vpn.vbs");
    QFile(script).open(QIODevice::WriteOnly);
    addRunValue();
    env.clearLog();

    EXPECT_TRUE(runTask(DesktopAutostart::carryOverRunValue(executable, kUser)));
    EXPECT_TRUE(runTask(DesktopAutostart::isEnabled(kUser)));
    EXPECT_TRUE(runValues(env).isEmpty());
    EXPECT_FALSE(QFile::exists(script));
    EXPECT_EQ(storedTask(env).value("command").toString(), QDir::toNativeSeparators(executable));

    // Once carried over (or never on), a start changes nothing.
    env.clearLog();
    EXPECT_FALSE(runTask(DesktopAutostart::carryOverRunValue(executable, kUser)));
    const QList<QStringList> onlyQuery{{"reg", "query", DesktopAutostart::kRunKey, "/v", "Quellarion"}};
    EXPECT_EQ(env.log(), onlyQuery);

    // A task that cannot be made keeps the old value for a later try.
    runTask(DesktopAutostart::setEnabled(false, executable, kUser));
    addRunValue();
    env.failOn("schtasks", {"/Create"}, 1, "ERROR: Access is denied.\r\n");
    EXPECT_FALSE(runTask(DesktopAutostart::carryOverRunValue(executable, kUser)));
    EXPECT_EQ(runValues(env), QStringList{"Quellarion"});
}
