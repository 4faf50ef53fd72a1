/*
 * Exercises the log on real files in temporary folders, first through direct writes that overflow
 * a small size limit, then as the receiver of Qt's own messages. Installing is global to the
 * process, so the second test has to install nullptr before its log goes out of scope, or later
 * messages would still be sent to it.
 */
#include "platform/diagnostic_log.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "qt_test_printers.h"

using namespace qrion;

namespace {

Q_LOGGING_CATEGORY(lcLogTest, "qrion.logtest")

QString readAll(const QString &path)
{
    // A file that cannot be opened reads as empty text, so a missing log shows up in the checks
    // for expected lines, not in those for absent ones.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(DiagnosticLog, RotatesThroughItsFilesAndKeepsTheNewest)
{
    const QTemporaryDir dir;
    DiagnosticLog log(dir.filePath(QStringLiteral("logs")), {.fileBytes = 400, .files = 3});
    // Each line is about 60 bytes with its time stamp: 40 lines fill more
    // than three files, so the oldest are gone.
    for (int i = 0; i < 40; ++i)
        log.write(QStringLiteral("line %1 of the run").arg(i, 2, 10, QLatin1Char('0')));

    EXPECT_FALSE(QFile::exists(log.filePath(3)));
    qint64 total = 0;
    for (int index = 0; index < 3; ++index) {
        const QFileInfo info(log.filePath(index));
        ASSERT_TRUE(info.exists()) << index;
        EXPECT_LE(info.size(), 400) << index;
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions()) << index;
        total += info.size();
    }
    const QString recent = log.recent();
    // Without a limit, recent() joins the files. Equal sizes show that no byte is lost or added
    // where they meet.
    EXPECT_EQ(recent.toUtf8().size(), total);
    EXPECT_FALSE(recent.contains(QStringLiteral("line 00 ")));
    EXPECT_TRUE(recent.endsWith(QStringLiteral("line 39 of the run\n")));
    // Oldest first, every line stamped.
    EXPECT_LT(recent.indexOf(QStringLiteral("line 30 ")), recent.indexOf(QStringLiteral("line 31 ")));
    const QRegularExpression stamped(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} line \d\d of the run$)"));
    for (const QString &line : recent.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
    // The recent view starts at a whole line.
    EXPECT_TRUE(log.recent(100).startsWith(QStringLiteral("20")));
    // A stamped line takes 43 bytes here with its newline, so at most two fit, 86 bytes, and the
    // line cut by the limit has to go entirely.
    EXPECT_LE(log.recent(100).size(), 100);
}

TEST(DiagnosticLog, InstalledItTakesEveryCategoryMasked)
{
    const QTemporaryDir dir;
    DiagnosticLog log(dir.filePath(QStringLiteral("logs")));
    DiagnosticLog::install(&log);
    // The three messages hide their secret in different shapes: a path segment, a JSON value and a
    // `code=` pair. noquote() keeps the JSON's quotes from being escaped, so the masking meets it
    // as written.
    qCWarning(lcLogTest) << "subscription from" << QUrl(QStringLiteral("https://h.example/sub/SecretTok3n"));
    qCDebug(lcLogTest).noquote() << R"(answer {"account_token":"SecretTok3n"})";
    qWarning("restore with code=ZX81ZX81");
    DiagnosticLog::install(nullptr);
    qCWarning(lcLogTest) << "after the log was taken away";

    EXPECT_EQ(DiagnosticLog::installed(), nullptr);
    const QString text = readAll(log.filePath(0));
    EXPECT_TRUE(text.contains(QStringLiteral("W qrion.logtest: subscription from QUrl(\"https://h.example/sub/***\")")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(R"(D qrion.logtest: answer {"account_token":"***"})")));
    EXPECT_TRUE(text.contains(QStringLiteral("W default: restore with code=***")));
    EXPECT_FALSE(text.contains(QStringLiteral("SecretTok3n")));
    EXPECT_FALSE(text.contains(QStringLiteral("ZX81ZX81")));
    EXPECT_FALSE(text.contains(QStringLiteral("after the log")));
}
