/*
 * Checks what the client sheds from its surroundings at start: environment variables outside an
 * allow list, plugin options on the command line, and OpenSSL's configuration file. The scrub test
 * changes the runner's own environment and has to put it back. The OpenSSL test needs a fresh
 * process for each case, because OpenSSL initialises once per process, so this binary runs itself
 * with a filter for a single test and a variable that picks the mode.
 */
#include "platform/release_environment.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <openssl/provider.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>
#include <string>
#include <vector>

using namespace qrion;

TEST(ReleaseEnvironment, ScrubKeepsOnlyWhatTheAllowListNames)
{
    struct Case {
        const char *name;
        bool unset;
    };
    const Case cases[] = {
        {"QT_PLUGIN_PATH", true},
        {"QT_QPA_PLATFORM_PLUGIN_PATH", true},
        {"QT_QPA_GENERIC_PLUGINS", true},
        {"QT_QPA_PLATFORMTHEME", true},
        {"QML_IMPORT_PATH", true},
        {"QML2_IMPORT_PATH", true},
        {"QML_DISK_CACHE_PATH", true},
        {"QT_OPENGL_DLL", true},
        {"OPENSSL_CONF", true},
        {"OPENSSL_MODULES", true},
        {"OPENSSL_ENGINES", true},
        {"QT_QUICK_CONTROLS_STYLE", true},
        {"LD_PRELOAD", true},
        {"SSLKEYLOGFILE", true},
        {"XRAY_LOCATION_CONFDIR", true},
        {"COR_PROFILER", true},
        // A name nobody has thought of yet goes too.
        {"QRION_RELEASE_ENVIRONMENT_PROBE", true},
        // What the client and the desktop need stays.
        {"HOME", false},
        {"TMPDIR", false},
        {"XDG_RUNTIME_DIR", false},
    };
    // Taken before anything is planted, because the scrub acts on this very process and later
    // tests inherit whatever is left.
    const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
    // Kept and removed names get the same value, so only the name can decide which survive.
    for (const Case &c : cases)
        qputenv(c.name, "/home/user/planted");

    ReleaseEnvironment::scrub();

    for (const Case &c : cases)
        EXPECT_EQ(qEnvironmentVariableIsSet(c.name), !c.unset) << c.name;
    EXPECT_EQ(qgetenv("QML_DISABLE_DISK_CACHE"), "1");
    // The table covers chosen names only; this pass also checks whatever else the runner's
    // environment held. The disk cache switch is the one name accepted from outside the allow
    // list.
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys()) {
        EXPECT_TRUE(name == QLatin1String("QML_DISABLE_DISK_CACHE")
                    || ReleaseEnvironment::keptVariables().contains(name.toLatin1()))
            << name.toStdString();
    }

    // The test runner's own environment back as it was.
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys())
        qunsetenv(name.toLocal8Bit().constData());
    // Writing the old values back is not enough by itself: planted names that were not set before
    // would remain, hence the clearing first.
    for (const QString &name : before.keys())
        qputenv(name.toLocal8Bit().constData(), before.value(name).toLocal8Bit());
}

TEST(ReleaseEnvironment, StripArgumentsDropsPluginOptionsWithTheirValues)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {{"quellarion"}, {"quellarion"}},
        {{"quellarion", "-platformpluginpath", "C:\\planted"}, {"quellarion"}},
        {{"quellarion", "--platformpluginpath", "C:\\planted", "qrion://paid"}, {"quellarion", "qrion://paid"}},
        {{"quellarion", "-plugin", "evil", "--quit", "-platformtheme", "evil"}, {"quellarion", "--quit"}},
        // An option at the end has no value to take.
        {{"quellarion", "--config", "c.json", "-platformpluginpath"}, {"quellarion", "--config", "c.json"}},
        // Only whole option names count; the program's own name is never read.
        {{"-plugin", "-pluginx", "plugin", "-platform", "windows"},
         {"-plugin", "-pluginx", "plugin", "-platform", "windows"}},
    };
    for (const Case &c : cases) {
        // stripArguments edits the array in place and needs writable strings, so the case is
        // copied. The pointers stay valid because `storage` is not resized afterwards.
        std::vector<std::string> storage = c.arguments;
        std::vector<char *> argv;
        for (std::string &argument : storage)
            argv.push_back(argument.data());
        // As in main, a null pointer ends the array but is not counted. After four arguments
        // shrink to two, the null must stand at index 2.
        argv.push_back(nullptr);

        const int argc = ReleaseEnvironment::stripArguments(static_cast<int>(c.arguments.size()), argv.data());

        std::vector<std::string> kept(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(kept, c.kept) << c.arguments.size() << " arguments from " << c.arguments.front();
        EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
    }
}

// Run in a process of its own by the test below: prints whether OpenSSL
// loaded the provider the configuration file named.
TEST(ReleaseEnvironmentChild, ReportsWhetherTheConfigurationLoaded)
{
    const QByteArray mode = qgetenv("QRION_TEST_OPENSSL_CHILD");
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as the child of OpenSslReadsNoConfigurationFile";
    // In the other mode nothing is started here, and the provider query below makes OpenSSL start
    // by itself, reading its configuration.
    if (mode == "started")
        ReleaseEnvironment::startOpenSslWithoutConfig();
    std::printf("legacy=%d\n", OSSL_PROVIDER_available(nullptr, "legacy"));
}

// A configuration file that loads a provider library, where OpenSSL would
// look for one: read when OpenSSL starts on its own, never once started by
// the client.
TEST(ReleaseEnvironment, OpenSslReadsNoConfigurationFile)
{
    QTemporaryDir dir;
    const QString config = dir.filePath("openssl.cnf");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // OpenSSL does not load the legacy provider unless told to, so its presence proves the file
    // was read. The default provider is named too, because activating any provider explicitly
    // stops it from loading by itself.
    file.write("openssl_conf = init\n[init]\nproviders = providers\n[providers]\nlegacy = legacy\n"
               "default = default\n[legacy]\nactivate = 1\n[default]\nactivate = 1\n");
    file.close();
    const auto legacyIn = [&](const char *mode) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("OPENSSL_CONF", config);
        environment.insert("QRION_TEST_OPENSSL_CHILD", mode);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ReleaseEnvironmentChild.ReportsWhetherTheConfigurationLoaded"});
        child.waitForFinished(30000);
        const QByteArray out = child.readAllStandardOutput();
        const qsizetype at = out.indexOf("legacy=");
        // The 8 characters are "legacy=" and one digit. If the child printed no such line, the
        // start of its output is returned so the failed comparison shows it.
        return at < 0 ? QByteArray("none: ") + out.left(300) : out.mid(at, 8);
    };
    // The control case: without it, a 0 below could just mean that the file or the legacy provider
    // does not work here.
    EXPECT_EQ(legacyIn("alone"), "legacy=1") << "the file would not be read at all";
    EXPECT_EQ(legacyIn("started"), "legacy=0");
}
