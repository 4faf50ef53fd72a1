#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

#include <optional>

class QTcpServer;

// The stand-in proxy core: reads a core configuration, opens the SOCKS5,
// HTTP and statistics inbounds it declares, relays CONNECTs for real (after
// reaching the node, so a dead node fails them) and counts bytes per
// inbound and per outbound. With a balancer it passes over dead nodes to
// the next of its proxy outbounds, as the real balancer's health checks do.
class StubCore : public QObject {
    Q_OBJECT
public:
    struct Endpoint {
        QString host;
        quint16 port = 0;
    };

    struct Counter {
        QString name;
        qint64 value = 0;
    };

    // `dialOverrides` maps "name:port" to "address:port" for destinations
    // that cannot be reached as named here (a probe host on port 80). While
    // the file `serviceOffSwitch` exists the statistics service answers
    // every call "unimplemented", as a core without it would. `relayNodes`
    // lists, as "address:port", the nodes that carry a connection
    // themselves; the others only need to answer.
    StubCore(QHash<QString, QString> dialOverrides, QString serviceOffSwitch, QSet<QString> relayNodes = {},
             QObject *parent = nullptr);

    // Both give the reason on failure, empty on success.
    QString load(const QByteArray &configText);
    QString listen();

    QList<quint16> ports() const;
    // The node to reach on the given attempt: the first proxy outbound, then
    // (balanced configurations only) the next ones. None when out of nodes.
    std::optional<Endpoint> node(int attempt) const;
    // The node of that attempt answered and carries the connection.
    void carriedBy(int attempt);
    Endpoint dialTarget(const Endpoint &destination) const;
    bool relaysThrough(const Endpoint &node) const;
    void count(const QString &inboundTag, qint64 uplink, qint64 downlink);
    // The traffic counters whose names contain `pattern`, inbounds first,
    // as the core names them; `reset` zeroes the ones given.
    QList<Counter> counters(const QString &pattern, bool reset);
    // Every counter, as "api statsquery" prints them.
    QByteArray statsJson();
    bool serviceAnswers() const;

private:
    struct Inbound {
        QString tag;
        QString listen;
        QString protocol;
        quint16 port = 0;
        // User name to password; empty when the inbound takes anyone.
        QHash<QString, QString> accounts;
    };
    struct Traffic {
        qint64 uplink = 0;
        qint64 downlink = 0;
    };

    QString loadInbounds(const QJsonObject &config);
    QString loadOutbounds(const QJsonObject &config);

    QHash<QString, QString> m_dialOverrides;
    QString m_serviceOffSwitch;
    QSet<QString> m_relayNodes;
    QList<Inbound> m_inbounds;
    struct Node {
        Endpoint endpoint;
        QString tag;
    };

    QList<Node> m_nodes;
    bool m_balanced = false;
    QString m_nodeTag; // of the node carrying traffic now
    QMap<QString, Traffic> m_inboundTraffic;
    QMap<QString, Traffic> m_outboundTraffic;
};
