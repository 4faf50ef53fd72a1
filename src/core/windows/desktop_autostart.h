#pragma once

#include "windows/tunnel_timings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCoroTask>
#include <QString>

namespace qrion {

// Start with Windows: a Task Scheduler task that starts the client at the
// user's log-on with the user's full rights, so no consent prompt comes up
// (Windows does not elevate what the Run key starts). The client runs
// elevated, so it may create the task itself; "schtasks" writes, reads and
// removes it, and the task is the only record. One task per user, in the
// scheduler folder "\Quellarion\", named after the user's SID.
//
// Since it starts the client elevated without asking, nothing but the
// log-on may start it: no start on demand, and a security descriptor that
// lets only administrators and the system change or run it (the user may
// read it). It is registered only for a program whose file and folders
// administrators alone can change: a copy run from Downloads cannot be.
class DesktopAutostart {
public:
    DesktopAutostart() = delete;

    // The Run value that earlier versions kept: removed whenever the switch
    // changes, so it can neither start a second copy nor ask for consent.
    static constexpr auto kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr auto kValueName = "Quellarion";
    static constexpr auto kTaskFolder = "\\Quellarion\\";
    // The task definition's file, written beside the executable (a folder
    // only administrators may write once installed) for the time of one
    // "schtasks /Create".
    static constexpr auto kDefinitionFile = "quellarion-logon-task.xml";
    // The launcher script the Run value of earlier versions started.
    static constexpr auto kLegacyLauncher = "launch-vpn.vbs";

    // Whether the user's task exists; false also when "schtasks" cannot be run.
    static QCoro::Task<bool> isEnabled(QString userId = currentUserId(), TunnelTimings timings = {});
    // Creates or removes the task. A program in a folder others can change
    // fails with TunnelFailure (unprotectedProgramFolder) before anything
    // runs; a definition that cannot be written or a "schtasks" that cannot
    // be started fails; a refused change shows in the next `isEnabled`.
    static QCoro::Task<> setEnabled(bool enabled, QString executablePath = QCoreApplication::applicationFilePath(),
                                    QString userId = currentUserId(), TunnelTimings timings = {});
    // After an update from a version that started at log-on through the Run
    // value and its launcher script: removes the script beside the program,
    // and when the Run value is there, registers the task in its place and
    // removes the value once the task exists, so the user's choice carries
    // over. True when it carried a choice over. Never fails.
    static QCoro::Task<bool> carryOverRunValue(QString executablePath = QCoreApplication::applicationFilePath(),
                                               QString userId = currentUserId(), TunnelTimings timings = {});

    static QString taskName(const QString &userId);
    // The task's definition as "schtasks /XML" reads it: UTF-16 with its
    // byte-order mark. A log-on trigger for the user, the user's
    // interactive token at the highest level the user has, the security
    // descriptor (administrators and the system: all; the user: read), no
    // start on demand, and settings that keep a VPN client running (on
    // batteries too, with no time limit, at normal priority).
    static QByteArray taskDefinition(const QString &executablePath, const QString &userId);
    // The SID of the user this process runs as, from its token.
    static QString currentUserId();

private:
    // Writes the definition beside the program and hands it to "schtasks".
    static QCoro::Task<> createTask(QString executablePath, QString userId, TunnelTimings timings);
};

} // namespace qrion
