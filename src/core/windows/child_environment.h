#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace qrion {

// The environment of every program the engine starts (the core, the bridge,
// the system tools), built from an allow-list and never taken from the
// client's own: the user's other programs can set that, and the core alone
// reads variables that add configuration files or swap its routing data.
//
// It holds SystemRoot and windir, a PATH of the system folder and the
// program's own folder, TEMP and TMP naming the system's temporary folder,
// and what the caller adds. Where there is no Windows the stand-ins play the
// programs, and these are added by name: QRION_STANDIN_LOG and
// QRION_STANDIN_STATE (their shared state) and the sanitizers' options.
class ChildEnvironment {
public:
    ChildEnvironment() = delete;

    // `program` is the executable's path, or a bare tool name found on PATH.
    static QProcessEnvironment forProgram(const QString &program);
    // The names taken from the client's environment where the stand-ins
    // play the programs; none on Windows.
    static QStringList passedNames();
};

} // namespace qrion
