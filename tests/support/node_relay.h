#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QTcpSocket;

namespace qrion::testing {

// One connection a node carries for the stand-in core (the devstack's
// nodes, the tests' relaying nodes): the first line names the destination
// ("host:port"), then bytes go both ways. A node set to freeze passes the
// first `freezeAfter` bytes of the connection (both ways together) and then
// holds it open in silence, as a path that inspects traffic and stalls
// connections to foreign servers does. A connection that sends no line (a
// probe that only connects) just closes.
class NodeRelay : public QObject {
    Q_OBJECT
public:
    // `freezeAfter` < 0: never freezes.
    NodeRelay(QTcpSocket *client, qint64 freezeAfter, QObject *parent);

private:
    void onClientData();
    void pass(QTcpSocket *from, QTcpSocket *to);
    void forward(QByteArray bytes, QTcpSocket *to);
    void upstreamClosed();
    void finish();

    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_upstream;
    QByteArray m_head;
    qint64 m_budget;
};

} // namespace qrion::testing
