#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;

// The demo's nodes: one listener per node, each on its own loopback address
// (127.0.0.11, .12, ...) so an address names a node. The stand-in core
// carries every connection through a node (see `relays()`), so a node
// switched off (its listener closed) fails connections as a dead server
// would, and a node set to freeze stalls them after their first bytes.
class NodeFarm : public QObject {
    Q_OBJECT
public:
    struct Node {
        QString name;
        QString address;
        quint16 port = 0;
        QString link;
        bool on = true;
        // Bytes each connection passes before the node holds it silently;
        // negative: never.
        qint64 freezeAfter = -1;
        QTcpServer *listener = nullptr;
    };

    explicit NodeFarm(QObject *parent = nullptr);

    // Opens every listener; throws std::runtime_error when one cannot listen.
    void start();
    // False when `index` names no node or the listener cannot reopen.
    // Switching a node on also ends a freeze.
    bool setOn(int index, bool on);
    // False when `index` names no node; `bytes` < 0 ends the freeze.
    bool setFreeze(int index, qint64 bytes);

    const QList<Node> &nodes() const { return m_nodes; }
    QStringList subscriptionLines() const;
    // Every node as "address:port", for the stand-in core's relays.json.
    QStringList relays() const;
    // The address of the node most recently reached: the one carrying the
    // traffic, as an IP echo behind it would see it. Empty before any.
    QString lastReached() const { return m_lastReached; }
    // One line per node: number, state, name, address.
    QString describe() const;

private:
    bool open(Node &node);
    const Node *nodeAt(const QString &address) const;

    QList<Node> m_nodes;
    QString m_lastReached;
};
