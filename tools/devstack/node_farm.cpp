#include "node_farm.h"

#include "node_relay.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <stdexcept>

namespace {

enum class Kind { realityTcp, realityXhttp, tlsTcp, tlsXhttp, shadowsocks };

struct Plan {
    const char *name;
    Kind kind;
};

// Several countries, both VLESS securities over both transports, a " CF"
// variant and a Shadowsocks line: what a real subscription mixes.
const Plan kPlans[] = {
    {"🇩🇪 Германия", Kind::realityTcp},
    {"🇳🇱 Нидерланды", Kind::realityXhttp},
    {"🇫🇮 Финляндия", Kind::tlsTcp},
    {"🇩🇪 Германия CF", Kind::tlsXhttp},
    {"🇺🇸 США", Kind::realityTcp},
    {"🇹🇷 Турция", Kind::shadowsocks},
};

QString linkFor(Kind kind, const QString &address, quint16 port, const QString &name, int index)
{
    const QString fragment = QString::fromLatin1(QUrl::toPercentEncoding(name));
    const QString authority = QStringLiteral("%1:%2").arg(address).arg(port);
    if (kind == Kind::shadowsocks) {
        const QByteArray user = QByteArray("chacha20-ietf-poly1305:demo-password-") + QByteArray::number(index);
        return QStringLiteral("ss://%1@%2#%3").arg(QString::fromLatin1(user.toBase64()), authority, fragment);
    }
    const QString id = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a9b-%1").arg(index, 12, 10, QLatin1Char('0'));
    QString query = QStringLiteral("encryption=none");
    switch (kind) {
    case Kind::realityTcp:
        query += QStringLiteral("&flow=xtls-rprx-vision&security=reality&sni=www.microsoft.com&fp=chrome"
                                "&pbk=Q2hhbmdlTWVUb0FSZWFsUHVibGljS2V5SGVyZTAwMA&sid=6ba85179e30d4fc2&type=tcp");
        break;
    case Kind::realityXhttp:
        query += QStringLiteral("&security=reality&sni=www.apple.com&fp=chrome"
                                "&pbk=QW5vdGhlckRlbW9QdWJsaWNLZXlGb3JSZWFsaXR5MDA&sid=a1b2&type=xhttp&path=%2Fxh&mode=auto");
        break;
    case Kind::tlsTcp:
        query += QStringLiteral("&security=tls&sni=fi.nodes.qrion.test&fp=chrome&alpn=h2%2Chttp%2F1.1&type=tcp");
        break;
    case Kind::tlsXhttp:
        query += QStringLiteral("&security=tls&sni=cdn.qrion.test&fp=chrome&type=xhttp&host=cdn.qrion.test"
                                "&path=%2Fcf&mode=packet-up");
        break;
    case Kind::shadowsocks:
        break;
    }
    return QStringLiteral("vless://%1@%2?%3#%4").arg(id, authority, query, fragment);
}

} // namespace

NodeFarm::NodeFarm(QObject *parent) : QObject(parent)
{
    int index = 0;
    for (const Plan &plan : kPlans) {
        Node node;
        node.name = QString::fromUtf8(plan.name);
        node.address = QStringLiteral("127.0.0.%1").arg(11 + index);
        m_nodes.append(node);
        ++index;
    }
}

void NodeFarm::start()
{
    for (int i = 0; i < m_nodes.size(); ++i) {
        Node &node = m_nodes[i];
        if (!open(node))
            throw std::runtime_error("node " + node.address.toStdString() + " cannot listen");
        node.link = linkFor(kPlans[i].kind, node.address, node.port, node.name, i + 1);
    }
}

bool NodeFarm::open(Node &node)
{
    auto *listener = new QTcpServer(this);
    if (!listener->listen(QHostAddress(node.address), node.port)) {
        delete listener;
        return false;
    }
    node.port = listener->serverPort();
    node.listener = listener;
    const QString address = node.address;
    connect(listener, &QTcpServer::newConnection, this, [this, listener, address] {
        while (QTcpSocket *socket = listener->nextPendingConnection()) {
            const Node *reached = nodeAt(address);
            // Owned by the listener: a node switched off drops what it carries.
            new qrion::testing::NodeRelay(socket, reached ? reached->freezeAfter : -1, listener);
            m_lastReached = address;
        }
    });
    return true;
}

bool NodeFarm::setOn(int index, bool on)
{
    if (index < 0 || index >= m_nodes.size())
        return false;
    Node &node = m_nodes[index];
    if (on)
        node.freezeAfter = -1;
    if (node.on == on)
        return true;
    if (on) {
        if (!open(node))
            return false;
    } else {
        delete node.listener;
        node.listener = nullptr;
    }
    node.on = on;
    return true;
}

bool NodeFarm::setFreeze(int index, qint64 bytes)
{
    if (index < 0 || index >= m_nodes.size())
        return false;
    m_nodes[index].freezeAfter = bytes < 0 ? -1 : bytes;
    return true;
}

const NodeFarm::Node *NodeFarm::nodeAt(const QString &address) const
{
    for (const Node &node : m_nodes) {
        if (node.address == address)
            return &node;
    }
    return nullptr;
}

QStringList NodeFarm::relays() const
{
    QStringList relays;
    for (const Node &node : m_nodes)
        relays << QStringLiteral("%1:%2").arg(node.address).arg(node.port);
    return relays;
}

QStringList NodeFarm::subscriptionLines() const
{
    QStringList lines;
    for (const Node &node : m_nodes)
        lines << node.link;
    return lines;
}

QString NodeFarm::describe() const
{
    QString text;
    for (int i = 0; i < m_nodes.size(); ++i) {
        const Node &node = m_nodes.at(i);
        const QString frozen = node.freezeAfter < 0
            ? QString()
            : QStringLiteral("  замирает после %1 байт").arg(node.freezeAfter);
        text += QStringLiteral("  %1  %2  %3  %4:%5%6\n")
                    .arg(i + 1)
                    .arg(node.on ? QStringLiteral("вкл ") : QStringLiteral("выкл"), node.name, node.address)
                    .arg(node.port)
                    .arg(frozen);
    }
    return text;
}
