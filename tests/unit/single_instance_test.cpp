#include "platform/instance_request.h"
#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qt_test_printers.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace qrion;

namespace {

bool waitUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QString channelName(const SingleInstance &instance)
{
    QFile file(instance.nameFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// Runs `program` with `arguments` as the unprivileged account "nobody":
// another account's program on the same machine.
int runAsAnotherAccount(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("setpriv"),
                  QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program} + arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

} // namespace

TEST(InstanceRequest, ReadsOnlyWholeRequestsOfOurs)
{
    using Kind = InstanceRequest::Kind;
    struct Case {
        QByteArray line;
        Kind kind;
        QString link;
    };
    const QByteArray longLink = "link qrion://sub?url=" + QByteArray(InstanceRequest::maxLine, 'a');
    const Case cases[] = {
        {"show\n", Kind::show, {}},
        {"quit", Kind::quit, {}},
        {"  quit \r\n", Kind::quit, {}},
        {"link qrion://restore?code=X\n", Kind::link, "qrion://restore?code=X"},
        {"link QRION:/paid", Kind::link, "QRION:/paid"},
        {"link https://example.com/", Kind::none, {}},
        {"link ", Kind::none, {}},
        {"quit\nshow", Kind::none, {}},
        {"QUIT", Kind::none, {}},
        {"", Kind::none, {}},
        {longLink, Kind::none, {}},
    };
    for (const Case &c : cases) {
        const InstanceRequest request = InstanceRequest::parse(c.line);
        EXPECT_EQ(request.kind(), c.kind) << c.line.left(80).toStdString();
        EXPECT_EQ(request.link(), c.link) << c.line.left(80).toStdString();
    }
    // What a later start sends reads back as the same link.
    const QString link = QStringLiteral(" qrion://sub?url=https%3A%2F%2Fh%2Fsub%2F1 ");
    EXPECT_EQ(InstanceRequest::parse(InstanceRequest::forLink(link) + '\n').link(), link.trimmed());
    EXPECT_TRUE(InstanceRequest::forLink(QStringLiteral("qrion://paid\nquit")).isEmpty());
}

TEST(SingleInstance, ALaterStartHandsItsRequestToTheRunningClientOverAFreshOwnerOnlyName)
{
    QTemporaryDir settings;
    SingleInstance running(settings.path());
    ASSERT_EQ(running.claim("show"), SingleInstance::Outcome::primary);
    const QString first = channelName(running);
    EXPECT_TRUE(first.startsWith(QStringLiteral("quellarion-"))) << first.toStdString();
    EXPECT_EQ(QFile::permissions(running.nameFile()) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    QSignalSpy links(&running, &SingleInstance::linkRequested);
    SingleInstance later(settings.path());
    EXPECT_EQ(later.claim(InstanceRequest::forLink(QStringLiteral("qrion://paid"))), SingleInstance::Outcome::handedOver);
    ASSERT_TRUE(waitUntil([&] { return links.size() == 1; }));
    EXPECT_EQ(links.first().first().toString(), QStringLiteral("qrion://paid"));
}

TEST(SingleInstance, ASquatterOnALeakedNameGetsNothing)
{
    QTemporaryDir settings;
    QString leaked;
    {
        SingleInstance earlier(settings.path());
        ASSERT_EQ(earlier.claim("show"), SingleInstance::Outcome::primary);
        leaked = channelName(earlier);
    }
    // Another program listens on the name the last run used, before the
    // client starts again.
    QLocalServer squatter;
    QLocalServer::removeServer(leaked);
    ASSERT_TRUE(squatter.listen(leaked)) << squatter.errorString().toStdString();
    QSignalSpy captured(&squatter, &QLocalServer::newConnection);

    SingleInstance running(settings.path());
    ASSERT_EQ(running.claim("show"), SingleInstance::Outcome::primary);
    EXPECT_NE(channelName(running), leaked);
    QSignalSpy quits(&running, &SingleInstance::quitRequested);
    SingleInstance later(settings.path());
    EXPECT_EQ(later.claim("quit"), SingleInstance::Outcome::handedOver);
    ASSERT_TRUE(waitUntil([&] { return quits.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(captured.size(), 0);
}

TEST(SingleInstance, AChannelThatCannotOpenEndsTheStartAndFreesTheLock)
{
    QTemporaryDir settings;
    QTemporaryDir base;
    // A local socket's path has room for about a hundred bytes only.
    const QString tooDeep = QDir(base.path()).filePath(QString(120, QLatin1Char('d')));
    ASSERT_TRUE(QDir().mkpath(tooDeep));
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tooDeep.toUtf8());
    SingleInstance failing(settings.path());
    const SingleInstance::Outcome outcome = failing.claim("show");
    qputenv("TMPDIR", savedTmp);
    if (savedTmp.isEmpty())
        qunsetenv("TMPDIR");
    EXPECT_EQ(outcome, SingleInstance::Outcome::channelFailed);
    EXPECT_FALSE(failing.channelError().isEmpty());

    SingleInstance next(settings.path());
    EXPECT_EQ(next.claim("show"), SingleInstance::Outcome::primary);
}

// Another program of the user holds the lock file (it can write the
// settings folder), naming a live process of its own: the client starts
// anyway, and later starts reach it.
TEST(SingleInstance, ALockHeldByAnotherProgramStopsNoStart)
{
    QTemporaryDir settings;
    const QString lockPath = QDir(settings.path()).filePath(QStringLiteral("instance.lock"));
    QProcess holder;
    holder.start(QStringLiteral("python3"),
                 {"-c", "import fcntl, os, socket, sys, time\n"
                        "f = open(sys.argv[1], 'w')\n"
                        "f.write('%d\\n%s\\n%s\\n' % (os.getpid(), os.path.basename(os.readlink('/proc/self/exe')),"
                        " socket.gethostname()))\n"
                        "f.flush()\n"
                        "fcntl.flock(f, fcntl.LOCK_EX)\n"
                        "print('ready', flush=True)\n"
                        "time.sleep(60)\n",
                  lockPath});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    {
        QLockFile probe(lockPath);
        probe.setStaleLockTime(0);
        ASSERT_FALSE(probe.tryLock(0)) << "the held lock is taken for stale";
    }

    SingleInstance running(settings.path());
    EXPECT_EQ(running.claim("show"), SingleInstance::Outcome::primary);
    QSignalSpy shows(&running, &SingleInstance::showRequested);
    SingleInstance second(settings.path());
    EXPECT_EQ(second.claim("show"), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(waitUntil([&] { return shows.size() == 1; }));
    holder.kill();
    holder.waitForFinished(5000);
}

TEST(SingleInstance, AnotherAccountCanNeitherReadTheNameNorSpeakToTheClient)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the stranger runs as a second account (nobody); skipped as a normal user";
    QTemporaryDir settings;
    // Open folders on the way: only the name file and the socket keep it out.
    ASSERT_EQ(::chmod(QFile::encodeName(settings.path()).constData(), 0755), 0);
    SingleInstance running(settings.path());
    ASSERT_EQ(running.claim("show"), SingleInstance::Outcome::primary);
    QSignalSpy quits(&running, &SingleInstance::quitRequested);

    EXPECT_NE(runAsAnotherAccount(QStringLiteral("cat"), {running.nameFile()}), 0);
    // Even given the name, it cannot connect to send "quit".
    const QString socketPath = QDir(QDir::tempPath()).filePath(channelName(running));
    ASSERT_TRUE(QFile::exists(socketPath));
    const QString send = QStringLiteral("import socket,sys\n"
                                        "s=socket.socket(socket.AF_UNIX)\n"
                                        "s.connect(sys.argv[1])\n"
                                        "s.sendall(b'quit\\n')\n");
    EXPECT_NE(runAsAnotherAccount(QStringLiteral("python3"), {"-c", send, socketPath}), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(quits.size(), 0);
}
