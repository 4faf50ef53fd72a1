#pragma once

#include <QFile>
#include <QRecursiveMutex>
#include <QString>

#include <memory>

namespace qrion {

// The log support asks for: every message of every logging category, with
// a time stamp, masked (SecretMask) and written to "quellarion.log" in a
// folder of the user's own, rotated through a fixed number of files of a
// fixed size. The files are readable by the current user only.
class DiagnosticLog {
public:
    struct Limits {
        qint64 fileBytes = 1024 * 1024;
        int files = 3;
    };

    // Three files of 1 MiB.
    explicit DiagnosticLog(QString folder);
    DiagnosticLog(QString folder, Limits limits);
    ~DiagnosticLog();
    DiagnosticLog(const DiagnosticLog &) = delete;
    DiagnosticLog &operator=(const DiagnosticLog &) = delete;

    // The per-user folder the application keeps its log in.
    static QString defaultFolder();

    // File `index` of the rotation: 0 is the one written now, higher is older.
    QString filePath(int index) const;

    // Masks `message` and appends it as one time-stamped line per line.
    void write(const QString &message);
    // The text of every file, oldest first, at most its last `bytes`.
    QString recent(qint64 bytes = 512 * 1024) const;

    // Routes every message of the process (qDebug, qCWarning, QML console)
    // through `log` and then, masked, to the handler that was there before
    // (standard error), with the debug messages of the "qrion" categories
    // switched on. Null puts that handler back.
    static void install(DiagnosticLog *log);
    // The installed log, null without one.
    static DiagnosticLog *installed();

private:
    void rotate();
    bool openCurrent();

    QString m_folder;
    Limits m_limits;
    // Recursive: a warning raised while writing comes back through write().
    mutable QRecursiveMutex m_mutex;
    QFile m_file;
};

} // namespace qrion
