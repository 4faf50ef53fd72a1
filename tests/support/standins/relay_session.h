#pragma once

#include "stub_core.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>

class QTcpSocket;

// One client connection to an inbound of the stand-in core: the SOCKS5 or
// HTTP proxy handshake, the check that the node answers, then a byte relay
// to the destination (through the node when it relays). An inbound with
// accounts takes only a client that signs in with one of them, as the real
// core does: SOCKS5 user name and password (RFC 1929), HTTP Basic
// Proxy-Authorization; anything else is refused before a byte moves.
// Deletes itself when both sides are closed.
class RelaySession : public QObject {
    Q_OBJECT
public:
    enum class Kind { socks, http };

    // `accounts` maps user names to passwords; empty for an open inbound.
    RelaySession(StubCore *core, Kind kind, QString inboundTag, QHash<QString, QString> accounts, QTcpSocket *client);

private:
    void onClientData();
    bool socksHandshake();
    bool socksSignIn();
    bool httpSignedIn(const QByteArray &head) const;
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
    QHash<QString, QString> m_accounts;
    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_upstream;
    QByteArray m_buffer;
    enum class Stage { greeting, signIn, request, dialing, relaying, closed } m_stage = Stage::greeting;
    QByteArray m_plainRequest;
};
