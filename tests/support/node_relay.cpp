#include "node_relay.h"

#include <QTcpSocket>

namespace qrion::testing {

NodeRelay::NodeRelay(QTcpSocket *client, qint64 freezeAfter, QObject *parent)
    : QObject(parent), m_client(client), m_budget(freezeAfter)
{
    client->setParent(this);
    connect(client, &QTcpSocket::readyRead, this, &NodeRelay::onClientData);
    connect(client, &QTcpSocket::disconnected, this, &NodeRelay::finish);
}

void NodeRelay::onClientData()
{
    if (m_upstream) {
        pass(m_client, m_upstream);
        return;
    }
    m_head += m_client->readAll();
    const qsizetype end = m_head.indexOf('\n');
    if (end < 0)
        return;
    const QByteArray target = m_head.left(end).trimmed();
    const qsizetype colon = target.lastIndexOf(':');
    m_upstream = new QTcpSocket(this);
    connect(m_upstream, &QTcpSocket::connected, this, [this, end] {
        // What came with the line goes first.
        forward(m_head.mid(end + 1), m_upstream);
        pass(m_client, m_upstream);
    });
    connect(m_upstream, &QTcpSocket::readyRead, this, [this] { pass(m_upstream, m_client); });
    connect(m_upstream, &QTcpSocket::disconnected, this, &NodeRelay::upstreamClosed);
    connect(m_upstream, &QTcpSocket::errorOccurred, this, &NodeRelay::upstreamClosed);
    m_upstream->connectToHost(QString::fromUtf8(target.left(colon)), target.mid(colon + 1).toUShort());
}

void NodeRelay::pass(QTcpSocket *from, QTcpSocket *to)
{
    if (!from || !to || to->state() != QAbstractSocket::ConnectedState)
        return;
    forward(from->readAll(), to);
}

void NodeRelay::forward(QByteArray bytes, QTcpSocket *to)
{
    if (m_budget >= 0) {
        // Past the budget the bytes are read and dropped: the connection
        // stays open and nothing more arrives at either end.
        bytes.truncate(qMin<qint64>(m_budget, bytes.size()));
        m_budget -= bytes.size();
    }
    if (!bytes.isEmpty())
        to->write(bytes);
}

void NodeRelay::upstreamClosed()
{
    // Frozen, the node does not pass the close on either: the client waits.
    if (m_budget == 0)
        return;
    finish();
}

void NodeRelay::finish()
{
    if (m_client)
        m_client->disconnectFromHost();
    if (m_upstream)
        m_upstream->disconnectFromHost();
    deleteLater();
}

} // namespace qrion::testing
