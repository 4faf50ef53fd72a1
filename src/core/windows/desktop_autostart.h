#pragma once

#include "windows/tunnel_timings.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QString>

namespace qrion {

// Start with Windows: one value under the current user's Run key, written
// and read through "reg". The registry is the only record.
class DesktopAutostart {
public:
    DesktopAutostart() = delete;

    static constexpr auto kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr auto kValueName = "Quellarion";

    // Whether the value exists; false also when "reg" cannot be run.
    static QCoro::Task<bool> isEnabled(TunnelTimings timings = {});
    // Writes or deletes the value. Only a "reg" that cannot be started
    // fails; a refused change shows in the next `isEnabled`.
    static QCoro::Task<> setEnabled(bool enabled, QString executablePath = QCoreApplication::applicationFilePath(),
                                    TunnelTimings timings = {});
    // The command stored as the value: the "launch-vpn.vbs" launcher beside
    // the executable through wscript.exe when it exists, else the
    // executable itself, quoted.
    static QString launchCommand(const QString &executablePath = QCoreApplication::applicationFilePath());
};

} // namespace qrion
