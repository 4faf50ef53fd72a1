#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpSocket;
class QTimer;

// Traffic for the demo's speed figures: while the application's tunnel is
// up, fetches a block from the devstack through the tunnel's SOCKS5 port
// every second, as the bridge would: with the stand-ins, at the port and
// with the account of the running stand-in bridge's proxy URL. Refused connections (no tunnel) are simply tried again. A
// fetch that receives nothing behaves as a browser on a hanging page: the
// next requests go out on the same connection each second, and after a
// while it is given up and tried anew.
class DemoTraffic : public QObject {
    Q_OBJECT
public:
    // `sinkPort`: the devstack's plain HTTP port serving "/bulk";
    // `standinStateDir`: the stand-ins' state folder, empty without them
    // (then the port `socksPort`, without an account).
    DemoTraffic(quint16 socksPort, quint16 sinkPort, QString standinStateDir, QObject *parent = nullptr);

    // Stopped, it drops the fetch under way and sends nothing.
    void setRunning(bool running);

private:
    void fetch();
    void onData();
    // Asks for the devstack's sink once the proxy has taken the client.
    void sendConnect();
    static QByteArray request(int kilobytes);

    // The running bridge's proxy URL; empty when none runs.
    QUrl bridgeProxy() const;

    quint16 m_socksPort;
    quint16 m_sinkPort;
    QString m_standinStateDir;
    QTimer *m_timer;
    QPointer<QTcpSocket> m_socket;
    enum class Stage {
        greeting,
        signIn,
        connecting,
        body
    } m_stage = Stage::greeting;
    QByteArray m_buffer;
    int m_round = 0;
    // Seconds since the current fetch last received anything.
    int m_quietTicks = 0;
};
