#include "platform/release_environment.h"

#include <QCoreApplication>

#include <openssl/crypto.h>

#include <cstring>

namespace qrion {

const QByteArrayList &ReleaseEnvironment::codeLoadingVariables()
{
    static const QByteArrayList variables = {
        "QT_PLUGIN_PATH",
        "QT_QPA_PLATFORM_PLUGIN_PATH",
        "QT_QPA_GENERIC_PLUGINS",
        "QT_QPA_PLATFORMTHEME",
        "QML_IMPORT_PATH",
        "QML2_IMPORT_PATH",
        "QML_DISK_CACHE_PATH",
        // Qt's Windows platform loads the OpenGL library this names.
        "QT_OPENGL_DLL",
        // An OpenSSL configuration file can load providers and engines.
        "OPENSSL_CONF",
        "OPENSSL_MODULES",
        "OPENSSL_ENGINES",
    };
    return variables;
}

void ReleaseEnvironment::scrub()
{
    for (const QByteArray &name : codeLoadingVariables())
        qunsetenv(name.constData());
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    startOpenSslWithoutConfig();
}

void ReleaseEnvironment::startOpenSslWithoutConfig()
{
    // The configuration step runs once per process: whichever start comes
    // first decides it.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

int ReleaseEnvironment::stripArguments(int argc, char **argv)
{
    static const char *const withValue[] = {"platformpluginpath", "plugin", "platformtheme"};
    const auto takesPluginValue = [](const char *argument) {
        if (argument[0] != '-')
            return false;
        const char *name = argument + (argument[1] == '-' ? 2 : 1);
        for (const char *option : withValue) {
            if (std::strcmp(name, option) == 0)
                return true;
        }
        return false;
    };
    int kept = argc > 0 ? 1 : 0;
    for (int i = kept; i < argc; ++i) {
        if (takesPluginValue(argv[i])) {
            ++i;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argv[kept] = nullptr;
    return kept;
}

void ReleaseEnvironment::confineLibraryPaths()
{
    QCoreApplication::setLibraryPaths({QCoreApplication::applicationDirPath()});
}

} // namespace qrion
