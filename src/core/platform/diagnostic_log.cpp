#include "platform/diagnostic_log.h"

#include "platform/link_free_path.h"
#include "util/secret_mask.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <atomic>

namespace qrion {
namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::atomic<DiagnosticLog *> g_installed{nullptr};
QtMessageHandler g_previous = nullptr;

char levelLetter(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 'D';
    case QtInfoMsg:
        return 'I';
    case QtWarningMsg:
        return 'W';
    case QtCriticalMsg:
        return 'C';
    case QtFatalMsg:
        return 'F';
    }
    return '?';
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (DiagnosticLog *log = g_installed.load()) {
        const QString category = QString::fromLatin1(context.category ? context.category : "default");
        log->write(QStringLiteral("%1 %2: %3").arg(QString(QLatin1Char(levelLetter(type))), category, message));
    }
    if (g_previous)
        g_previous(type, context, SecretMask::apply(message));
}

} // namespace

DiagnosticLog::DiagnosticLog(QString folder) : DiagnosticLog(std::move(folder), Limits{}) {}

DiagnosticLog::DiagnosticLog(QString folder, Limits limits) : m_folder(std::move(folder)), m_limits(limits) {}

DiagnosticLog::~DiagnosticLog()
{
    DiagnosticLog *self = this;
    if (g_installed.compare_exchange_strong(self, nullptr))
        install(nullptr);
}

QString DiagnosticLog::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("logs"));
}

QString DiagnosticLog::filePath(int index) const
{
    const QString name = QStringLiteral("quellarion.log");
    return QDir(m_folder).filePath(index == 0 ? name : name + QLatin1Char('.') + QString::number(index));
}

bool DiagnosticLog::openCurrent()
{
    if (m_file.isOpen())
        return true;
    if (!QDir().mkpath(m_folder))
        return false;
    // A link in the user's folder would have the client write elsewhere.
    if (!LinkFreePath::holds(m_folder, filePath(0)))
        return false;
    QFile::setPermissions(m_folder, kOwnerOnly | QFileDevice::ExeOwner);
    m_file.setFileName(filePath(0));
    // Created owner-only; an older file gets the same rights.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly))
        return false;
    m_file.setPermissions(kOwnerOnly);
    return true;
}

void DiagnosticLog::rotate()
{
    m_file.close();
    for (int index = 0; index < m_limits.files; ++index) {
        if (!LinkFreePath::holds(m_folder, filePath(index)))
            return;
    }
    QFile::remove(filePath(m_limits.files - 1));
    for (int index = m_limits.files - 2; index >= 0; --index)
        QFile::rename(filePath(index), filePath(index + 1));
}

void DiagnosticLog::write(const QString &message)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QByteArray lines;
    for (const QString &line : SecretMask::apply(message).split(QLatin1Char('\n')))
        lines += (stamp + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8();

    const QMutexLocker lock(&m_mutex);
    if (!openCurrent())
        return;
    if (m_file.size() > 0 && m_file.size() + lines.size() > m_limits.fileBytes) {
        rotate();
        if (!openCurrent())
            return;
    }
    m_file.write(lines);
    m_file.flush();
}

QString DiagnosticLog::recent(qint64 bytes) const
{
    QByteArray text;
    {
        const QMutexLocker lock(&m_mutex);
        for (int index = m_limits.files - 1; index >= 0; --index) {
            QFile file(filePath(index));
            if (file.open(QIODevice::ReadOnly))
                text += file.readAll();
        }
    }
    if (text.size() > bytes) {
        // Starts at a whole line.
        const qsizetype cut = text.indexOf('\n', text.size() - bytes);
        text = cut < 0 ? QByteArray() : text.mid(cut + 1);
    }
    return QString::fromUtf8(text);
}

void DiagnosticLog::install(DiagnosticLog *log)
{
    if (log) {
        // Support reads the program's own debug lines too (the engine's
        // categories are quiet by default); QT_LOGGING_RULES still wins.
        QLoggingCategory::setFilterRules(QStringLiteral("qrion.*.debug=true"));
        g_installed.store(log);
        const QtMessageHandler previous = qInstallMessageHandler(handleMessage);
        if (previous != handleMessage)
            g_previous = previous;
    } else {
        g_installed.store(nullptr);
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(g_previous);
        g_previous = nullptr;
    }
}

DiagnosticLog *DiagnosticLog::installed()
{
    return g_installed.load();
}

} // namespace qrion
