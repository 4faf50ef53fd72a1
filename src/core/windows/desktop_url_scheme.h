#pragma once

#include "windows/tunnel_timings.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QString>

namespace qrion {

// The "qrion" link scheme for the current user: the per-user classes key
// names this executable as the handler, so a link in a browser starts the
// client with the link as its argument (or, through the single-instance
// channel, reaches the running one). Written through "reg".
class DesktopUrlScheme {
public:
    DesktopUrlScheme() = delete;

    static constexpr auto kSchemeKey = "HKCU\\Software\\Classes\\qrion";
    static constexpr auto kCommandKey = "HKCU\\Software\\Classes\\qrion\\shell\\open\\command";

    // Writes the keys when they are missing or name another command.
    // Failures are logged, never thrown: a link then just does not open the
    // client.
    static QCoro::Task<> ensureRegistered(QString executablePath = QCoreApplication::applicationFilePath(),
                                              TunnelTimings timings = {});
    // The open command: the executable, quoted, and the link.
    static QString openCommand(const QString &executablePath);
};

} // namespace qrion
