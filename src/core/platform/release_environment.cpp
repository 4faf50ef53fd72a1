#include "platform/release_environment.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <algorithm>

#include <openssl/crypto.h>

#include <cstring>

namespace qrion {

const QByteArrayList &ReleaseEnvironment::keptVariables()
{
    static const QByteArrayList variables = {
#ifdef Q_OS_WIN
        "SystemRoot",
        "windir",
        "SystemDrive",
        "ProgramData",
        "ProgramFiles",
        "ProgramFiles(x86)",
        "ProgramW6432",
        "CommonProgramFiles",
        "PUBLIC",
        "USERPROFILE",
        "APPDATA",
        "LOCALAPPDATA",
        "HOMEDRIVE",
        "HOMEPATH",
        "USERNAME",
        "USERDOMAIN",
        "COMPUTERNAME",
        "TEMP",
        "TMP",
        "PATH",
        "NUMBER_OF_PROCESSORS",
        "PROCESSOR_ARCHITECTURE",
        "OS",
#else
        "HOME",
        "USER",
        "LOGNAME",
        "PATH",
        "TMPDIR",
        "LANG",
        "LANGUAGE",
        "LC_ALL",
        "LC_CTYPE",
        "LC_MESSAGES",
        "TZ",
        "DISPLAY",
        "WAYLAND_DISPLAY",
        "XAUTHORITY",
        "XDG_RUNTIME_DIR",
        "XDG_SESSION_TYPE",
        "XDG_CURRENT_DESKTOP",
        "XDG_DATA_HOME",
        "XDG_CONFIG_HOME",
        "XDG_CACHE_HOME",
        "XDG_DATA_DIRS",
        "XDG_CONFIG_DIRS",
        "DBUS_SESSION_BUS_ADDRESS",
        "QT_QPA_PLATFORM",
        // The stand-ins that play the Windows programs here.
        "QRION_STANDIN_LOG",
        "QRION_STANDIN_STATE",
#endif
    };
    return variables;
}

void ReleaseEnvironment::scrub()
{
    const QStringList present = QProcessEnvironment::systemEnvironment().keys();
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
#endif
    for (const QString &name : present) {
        const bool kept = std::any_of(keptVariables().begin(), keptVariables().end(), [&](const QByteArray &allowed) {
            return name.compare(QLatin1String(allowed), sensitivity) == 0;
        });
        if (!kept)
            qunsetenv(name.toLocal8Bit().constData());
    }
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
