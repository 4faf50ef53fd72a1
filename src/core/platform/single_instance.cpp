#include "platform/single_instance.h"

#include "platform/instance_request.h"
#include "platform/link_free_path.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <iterator>

#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qrion {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "qrion.instance")

// How long a second start keeps trying while the first one is still
// starting up (it takes the lock before it listens).
constexpr int kHandOverMs = 5000;
constexpr int kAttemptMs = 250;
// Fresh names tried before the channel counts as failed.
constexpr int kListenAttempts = 3;
const QString kNamePrefix = QStringLiteral("quellarion-");

QString randomName()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return kNamePrefix + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

bool isChannelName(const QString &name)
{
    if (name.size() != kNamePrefix.size() + 32 || !name.startsWith(kNamePrefix))
        return false;
    return std::all_of(name.begin() + kNamePrefix.size(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

#ifdef Q_OS_WIN
std::vector<char> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind)
{
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size))
        buffer.clear();
    return buffer;
}

// The process runs as this process's user, at high integrity or above:
// not one of the user's unelevated programs.
bool isOursAtHighIntegrity(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    HANDLE token = nullptr;
    HANDLE own = nullptr;
    std::vector<char> user, ownUser, label;
    if (process && OpenProcessToken(process, TOKEN_QUERY, &token)
        && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own)) {
        user = tokenInformation(token, TokenUser);
        ownUser = tokenInformation(own, TokenUser);
        label = tokenInformation(token, TokenIntegrityLevel);
    }
    for (HANDLE handle : {process, token, own}) {
        if (handle)
            CloseHandle(handle);
    }
    if (user.empty() || ownUser.empty() || label.empty())
        return false;
    PSID level = reinterpret_cast<TOKEN_MANDATORY_LABEL *>(label.data())->Label.Sid;
    return *GetSidSubAuthority(level, *GetSidSubAuthorityCount(level) - 1) >= SECURITY_MANDATORY_HIGH_RID
        && EqualSid(reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid,
                    reinterpret_cast<TOKEN_USER *>(ownUser.data())->User.Sid);
}

// The full path of the program a process runs, empty when unknown.
QString imageOf(DWORD pid)
{
    QString path;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        wchar_t buffer[MAX_PATH * 4];
        DWORD size = DWORD(std::size(buffer));
        if (QueryFullProcessImageNameW(process, 0, buffer, &size))
            path = QString::fromWCharArray(buffer, int(size));
        CloseHandle(process);
    }
    return path;
}
#endif

// Whether a running client of ours holds `lock`: the process it names runs
// this program (and on Windows as this user at high integrity). The user's
// other programs can write the settings folder and hold the file open, or
// fill it with a live process of theirs: such a lock stops no start.
bool heldByClient(const QLockFile &lock)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    const QString ours = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
#ifdef Q_OS_WIN
    const auto process = static_cast<DWORD>(pid);
    return isOursAtHighIntegrity(process) && QFileInfo(imageOf(process)).canonicalFilePath() == ours;
#else
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == ours;
#endif
}

} // namespace

SingleInstance::SingleInstance(QString settingsDir, QObject *parent)
    : QObject(parent),
      m_settingsDir(std::move(settingsDir))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::nameFile() const
{
    return QDir(m_settingsDir).filePath(QStringLiteral("instance.name"));
}

SingleInstance::Outcome SingleInstance::claim(const QByteArray &request)
{
    QDir().mkpath(m_settingsDir);
    auto lock = std::make_unique<QLockFile>(m_settingsDir + QStringLiteral("/instance.lock"));
    // Only a lock whose process is gone is stale, however old it is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        if (listen())
            return Outcome::primary;
        qCWarning(lcInstance).noquote() << "cannot open the channel for later starts:" << m_channelError;
        m_lock.reset();
        return Outcome::channelFailed;
    }
    if (handOver(request))
        return Outcome::handedOver;
    if (heldByClient(*lock))
        return Outcome::unreachable;
    // Not a client's lock: this start runs without it, and later starts
    // find it through its channel.
    qCWarning(lcInstance) << "the lock file is held by a process that is no client; starting without it";
    if (listen())
        return Outcome::primary;
    return Outcome::channelFailed;
}

bool SingleInstance::listen()
{
    // A fresh name each run: one that leaked from an earlier run is of no use.
    QString name;
    for (int attempt = 0; attempt < kListenAttempts && !m_server.isListening(); ++attempt) {
        name = randomName();
        if (!m_server.listen(name))
            m_channelError = m_server.errorString();
    }
    if (!m_server.isListening())
        return false;
    // Written whole under another name, then put in place: a later start
    // never reads half a name. Only this user may read it.
    const QString path = nameFile();
    const QString fresh = path + QStringLiteral(".new");
    // The folder is the user's: a link there would have this write, rename
    // or delete another file.
    if (!LinkFreePath::holds(m_settingsDir, path) || !LinkFreePath::holds(m_settingsDir, fresh)) {
        m_channelError = QStringLiteral("a link stands in place of %1").arg(path);
        m_server.close();
        return false;
    }
    QFile::remove(fresh);
    QFile file(fresh);
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(name.toLatin1()) == name.size() && file.flush();
    file.close();
    QFile::remove(path);
    if (written && QFile::rename(fresh, path))
        return true;
    m_channelError = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    m_server.close();
    return false;
}

bool SingleInstance::handOver(const QByteArray &request) const
{
    const QDeadlineTimer deadline(kHandOverMs);
    while (!deadline.hasExpired()) {
        QFile file(nameFile());
        const QString name = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(256)) : QString();
        QLocalSocket socket;
        if (isChannelName(name))
            socket.connectToServer(name);
        if (isChannelName(name) && socket.waitForConnected(kAttemptMs) && peerTrusted(socket, true)) {
            socket.write(request + '\n');
            const bool sent = socket.waitForBytesWritten(kAttemptMs * 4);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(kAttemptMs);
            if (sent)
                return true;
        }
        socket.abort();
        QThread::msleep(50);
    }
    qCWarning(lcInstance) << "the running client did not answer";
    return false;
}

bool SingleInstance::peerTrusted(const QLocalSocket &socket, bool peerIsServer)
{
#ifdef Q_OS_WIN
    const auto pipe = reinterpret_cast<HANDLE>(socket.socketDescriptor());
    ULONG pid = 0;
    const BOOL known = peerIsServer ? GetNamedPipeServerProcessId(pipe, &pid) : GetNamedPipeClientProcessId(pipe, &pid);
    return known && isOursAtHighIntegrity(pid);
#else
    // The socket is owner-only: no other account reaches it.
    Q_UNUSED(socket);
    Q_UNUSED(peerIsServer);
    return true;
#endif
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerTrusted(*socket, false)) {
            qCWarning(lcInstance) << "refused a request from a process without the client's rights";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onRequest(socket); });
    }
}

void SingleInstance::onRequest(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(InstanceRequest::maxLine + 1);
        // A line cut at the limit is not one of ours, and neither is the rest.
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        const InstanceRequest request = InstanceRequest::parse(line);
        switch (request.kind()) {
        case InstanceRequest::Kind::show:
            Q_EMIT showRequested();
            break;
        case InstanceRequest::Kind::quit:
            Q_EMIT quitRequested();
            break;
        case InstanceRequest::Kind::link:
            Q_EMIT showRequested();
            Q_EMIT linkRequested(request.link());
            break;
        case InstanceRequest::Kind::none:
            break;
        }
    }
    // Anything longer than a request is not one of ours.
    if (socket->bytesAvailable() > InstanceRequest::maxLine)
        socket->abort();
}

} // namespace qrion
