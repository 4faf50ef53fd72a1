#pragma once

#include "stub_core.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QTcpSocket;

// One client connection to an inbound of the stand-in core: the SOCKS5 or
// HTTP proxy handshake, the check that the node answers, then a byte relay
// to the destination (through the node when it relays).
// Deletes itself when both sides are closed.
class RelaySession : public QObject {
    Q_OBJECT
public:
    enum class Kind { socks, http };

    RelaySession(StubCore *core, Kind kind, QString inboundTag, QTcpSocket *client);

private:
    void onClientData();
    bool socksHandshake();
    bool httpHandshake();
    void reachNode(StubCore::Endpoint destination, int attempt = 0);
    void dial(StubCore::Endpoint destination);
    // The node carries the connection: it is told the destination and
    // becomes the upstream.
    void carryThrough(QTcpSocket *node, StubCore::Endpoint destination);
    void attachUpstream(QTcpSocket *upstream);
    void refuse(bool refused);
    void established();
    void relay(QTcpSocket *from, QTcpSocket *to, bool uplink);
    void finishIfClosed();

    StubCore *m_core;
    Kind m_kind;
    QString m_tag;
    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_upstream;
    QByteArray m_buffer;
    enum class Stage { greeting, request, dialing, relaying, closed } m_stage = Stage::greeting;
    QByteArray m_plainRequest;
};
