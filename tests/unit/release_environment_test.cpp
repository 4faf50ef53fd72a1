#include "platform/release_environment.h"

#include <QByteArrayList>
#include <QList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qrion;

TEST(ReleaseEnvironment, ScrubUnsetsWhatLoadsCodeAndLeavesTheRest)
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
        // Neither loads code; the client and what it starts still need them.
        {"QRION_RELEASE_ENVIRONMENT_PROBE", false},
        {"TEMP", false},
    };
    QList<QPair<QByteArray, QByteArray>> saved;
    for (const Case &c : cases) {
        saved.append({c.name, qgetenv(c.name)});
        qputenv(c.name, "C:\\Users\\Public\\planted");
    }
    const QByteArray savedCache = qgetenv("QML_DISABLE_DISK_CACHE");

    ReleaseEnvironment::scrub();

    for (const Case &c : cases)
        EXPECT_EQ(qEnvironmentVariableIsSet(c.name), !c.unset) << c.name;
    EXPECT_EQ(qgetenv("QML_DISABLE_DISK_CACHE"), "1");

    for (const auto &[name, value] : saved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
    if (savedCache.isNull())
        qunsetenv("QML_DISABLE_DISK_CACHE");
    else
        qputenv("QML_DISABLE_DISK_CACHE", savedCache);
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
        {{"-plugin", "-pluginx", "plugin", "-platform", "windows"}, {"-plugin", "-pluginx", "plugin", "-platform", "windows"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> storage = c.arguments;
        std::vector<char *> argv;
        for (std::string &argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        const int argc = ReleaseEnvironment::stripArguments(static_cast<int>(c.arguments.size()), argv.data());

        std::vector<std::string> kept(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(kept, c.kept) << c.arguments.size() << " arguments from " << c.arguments.front();
        EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
    }
}
