#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace qrion {

// One running client per user and settings folder: a second start would
// fight the first over the adapter, the routes and the firewall. The first
// process holds a lock file in the settings folder and listens on a local
// socket; a later one hands its request ("show", "quit" or a link) to it
// and ends.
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
    };

    // `settingsDir` is the application's data folder; it is created if needed.
    explicit SingleInstance(QString settingsDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    Outcome claim(const QByteArray &request);

    // Names differ per user and per settings folder, so separate test runs
    // and parallel test processes never meet.
    static QString serverName(const QString &user, const QString &settingsDir);
    static QString currentUser();
    // The request that hands a link over; empty when the link cannot travel
    // as one (a line break in it, or too long).
    static QByteArray linkRequest(const QString &link);

Q_SIGNALS:
    void showRequested();
    void quitRequested();
    // A later start was given a link; the window is asked to show as well.
    void linkRequested(const QString &link);

private:
    void listen();
    bool handOver(const QByteArray &request) const;
    void onConnection();

    QString m_settingsDir;
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

} // namespace qrion
