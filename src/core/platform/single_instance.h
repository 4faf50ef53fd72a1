#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalSocket;

namespace qrion {

// One running client per user and settings folder: a second start would
// fight the first over the adapter, the routes and the firewall. The first
// process holds a lock file in the settings folder and listens on a local
// channel; a later one hands its request ("show", "quit" or a link) to it
// and ends. A lock held by anything but a running client (the user's other
// programs can write the settings folder) does not stop a start.
//
// The channel's name is random, new for every run, and kept in an
// owner-only file in the settings folder, so no other account can guess it
// or take it first. The client runs elevated on Windows while the user's
// other programs do not: there both ends of the channel accept only a
// process of the same user at high integrity.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        // This process is the running client now.
        primary,
        // The running client got the request.
        handedOver,
        // Another client holds the lock but did not take the request.
        unreachable,
        // This process holds the lock but cannot open its channel: running
        // on would leave a client that later starts cannot reach.
        channelFailed,
    };

    // `settingsDir` is the application's data folder; it is created if needed.
    explicit SingleInstance(QString settingsDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    Outcome claim(const QByteArray &request);

    // Why the channel could not be opened, after `channelFailed`.
    const QString &channelError() const { return m_channelError; }
    // The file that names the running client's channel.
    QString nameFile() const;

Q_SIGNALS:
    void showRequested();
    void quitRequested();
    // A later start was given a link; the window is asked to show as well.
    void linkRequested(const QString &link);

private:
    bool listen();
    bool handOver(const QByteArray &request) const;
    void onConnection();
    void onRequest(QLocalSocket *socket);
    // Whether the process at the other end of `socket` may speak to us or
    // be spoken to: the same user, at high integrity on Windows.
    static bool peerTrusted(const QLocalSocket &socket, bool peerIsServer);

    QString m_settingsDir;
    QString m_channelError;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

} // namespace qrion
