#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>

namespace qrion {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "qrion.instance")

// How long a second start keeps trying while the first one is still
// starting up (it takes the lock before it listens).
constexpr int kHandOverMs = 5000;
constexpr int kAttemptMs = 250;
// Room for a "link" request with a long subscription URL.
constexpr qsizetype kMaxRequest = 8192;
const QByteArray kLinkPrefix = QByteArrayLiteral("link ");

} // namespace

SingleInstance::SingleInstance(QString settingsDir, QObject *parent)
    : QObject(parent)
    , m_settingsDir(std::move(settingsDir))
    , m_name(serverName(currentUser(), m_settingsDir))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::currentUser()
{
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return user.isEmpty() ? QDir::homePath() : user;
}

QString SingleInstance::serverName(const QString &user, const QString &settingsDir)
{
    const QByteArray seed = user.toUtf8() + '\n' + QDir::cleanPath(QDir(settingsDir).absolutePath()).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("quellarion-") + QString::fromLatin1(digest);
}

SingleInstance::Outcome SingleInstance::claim(const QByteArray &request)
{
    QDir().mkpath(m_settingsDir);
    auto lock = std::make_unique<QLockFile>(m_settingsDir + QStringLiteral("/instance.lock"));
    // Only a lock whose process is gone is stale, however old it is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        listen();
        return Outcome::primary;
    }
    return handOver(request) ? Outcome::handedOver : Outcome::unreachable;
}

void SingleInstance::listen()
{
    // The lock is ours, so a socket left under this name is from a crashed run.
    QLocalServer::removeServer(m_name);
    // Without the socket a later start cannot reach us; this client still runs.
    if (!m_server.listen(m_name))
        qCWarning(lcInstance) << "cannot listen for later starts:" << m_server.errorString();
}

QByteArray SingleInstance::linkRequest(const QString &link)
{
    // One line per request: a link with a line break in it is no link of ours.
    if (link.contains(QLatin1Char('\n')) || link.contains(QLatin1Char('\r')))
        return {};
    const QByteArray request = kLinkPrefix + link.trimmed().toUtf8();
    return request.size() < kMaxRequest ? request : QByteArray();
}

bool SingleInstance::handOver(const QByteArray &request) const
{
    const QDeadlineTimer deadline(kHandOverMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_name);
        if (socket.waitForConnected(kAttemptMs)) {
            socket.write(request + '\n');
            const bool sent = socket.waitForBytesWritten(kAttemptMs * 4);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(kAttemptMs);
            if (sent)
                return true;
        }
        QThread::msleep(50);
    }
    qCWarning(lcInstance) << "the running client did not answer";
    return false;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(kMaxRequest).trimmed();
                if (line == "show") {
                    Q_EMIT showRequested();
                } else if (line == "quit") {
                    Q_EMIT quitRequested();
                } else if (line.startsWith(kLinkPrefix)) {
                    Q_EMIT showRequested();
                    Q_EMIT linkRequested(QString::fromUtf8(line.mid(kLinkPrefix.size())));
                }
            }
            // Anything longer than a request is not one of ours.
            if (socket->bytesAvailable() > kMaxRequest)
                socket->abort();
        });
    }
}

} // namespace qrion
