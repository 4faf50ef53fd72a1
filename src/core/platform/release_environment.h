#pragma once

#include <QByteArrayList>

namespace qrion {

// What a release build of the client takes from its environment and command
// line before Qt reads them. The client runs elevated while the user's other
// programs do not, and they can set its environment and start it with any
// arguments: no folder named there may supply code to it.
class ReleaseEnvironment {
public:
    // The variables the client keeps: where the system and the user's
    // folders are, the locale, and the desktop session. Nothing else
    // survives, so no variable through which Qt, OpenSSL or the C runtime
    // would load plugins, QML or libraries, or change what the client
    // trusts, reaches it, whatever its name. Compared without regard to
    // case on Windows.
    static const QByteArrayList &keptVariables();

    // Unsets every other variable, turns the QML disk cache off (it lives
    // in the user's writable cache folder) and starts OpenSSL without a
    // configuration file. Call before the application object exists.
    static void scrub();

    // With no file named, OpenSSL reads the configuration file of the folder
    // it was built for, which some build environments leave creatable by
    // ordinary users; such a file can load a provider library into the
    // client. Started this way first, OpenSSL (Qt's TLS included, which
    // loads the same library) never reads one in this process.
    static void startOpenSslWithoutConfig();

    // Removes Qt's options that name a plugin folder or plugins to load
    // ("-platformpluginpath DIR", "-plugin NAME", "-platformtheme NAME", with
    // one or two dashes) from argv, keeping the order of the rest and the
    // terminating null; returns the new argc.
    static int stripArguments(int argc, char **argv);

    // Plugins load from the application's own folder only. Call once the
    // application object exists.
    static void confineLibraryPaths();
};

} // namespace qrion
