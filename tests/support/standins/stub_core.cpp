/*
 * Plays a proxy core from its JSON configuration. load checks the text and fills the inbounds and
 * the proxy nodes, and listen then opens one TCP server per inbound and hands each connection to
 * an ApiSession or a RelaySession. Both return an empty string on success and the reason in the
 * core's style otherwise. Sessions get a pointer to this object, which answers which node to try,
 * where to dial really, and keeps the traffic counters. Those counters are shared by all
 * connections and read through counters and statsJson.
 */
#include "stub_core.h"

#include "api_session.h"
#include "relay_session.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Outbounds of these protocols become nodes and have their settings checked; the other known ones
// are accepted as they are.
const QStringList kProxyProtocols = {"vless", "vmess", "trojan", "shadowsocks"};
// Every outbound protocol the shipped core knows; any other is refused.
const QStringList kOutboundProtocols = {"vless", "vmess", "trojan", "shadowsocks", "freedom", "blackhole",
                                        "dns", "socks", "http", "loopback", "wireguard"};
// The Shadowsocks methods the shipped core knows; the stream ciphers of old
// links are refused like any unknown name.
const QStringList kShadowsocksMethods = {"aes-128-gcm", "aes-256-gcm", "chacha20-poly1305", "chacha20-ietf-poly1305",
                                         "xchacha20-poly1305", "xchacha20-ietf-poly1305", "none", "plain",
                                         "2022-blake3-aes-128-gcm", "2022-blake3-aes-256-gcm",
                                         "2022-blake3-chacha20-poly1305"};

// The first non-empty list decides, "vnext" before "servers", and just its first entry is read.
std::optional<StubCore::Endpoint> firstServer(const QJsonObject &settings)
{
    for (const char *listName : {"vnext", "servers"}) {
        const QJsonArray list = settings.value(QLatin1String(listName)).toArray();
        if (list.isEmpty())
            continue;
        const QJsonObject server = list.first().toObject();
        // Like the real core: an address must be given and a port must fit
        // 16 bits, but an empty address or port 0 (a link's ":0") loads, and
        // only dialing the node fails.
        const QJsonValue address = server.value(QStringLiteral("address"));
        const QJsonValue portValue = server.value(QStringLiteral("port"));
        const double port = portValue.toDouble(0);
        // A missing port counts as 0, while a string such as "443" is refused. The range is tested
        // before the cast, so the value fits an int, and the comparison then turns away fractions
        // such as 443.5.
        if (!address.isString() || !(portValue.isUndefined() || portValue.isDouble()) || port < 0 || port > 65535
            || port != static_cast<int>(port))
            return std::nullopt;
        return StubCore::Endpoint{address.toString(), static_cast<quint16>(port)};
    }
    return std::nullopt;
}

// The reason the real core refuses the users or servers of a proxy
// outbound, empty when it takes them.
QString refusedCredentials(const QString &protocol, const QJsonObject &settings)
{
    if (protocol == QLatin1String("vless")) {
        // Every user of every server is checked; a user without "encryption" reads as an empty
        // string and is refused too.
        for (const QJsonValue &server : settings.value(QStringLiteral("vnext")).toArray()) {
            for (const QJsonValue &user : server.toObject().value(QStringLiteral("users")).toArray()) {
                if (user.toObject().value(QStringLiteral("encryption")).toString() != QLatin1String("none"))
                    return QStringLiteral("infra/conf: VLESS users: please add/set \"encryption\":\"none\" for every user");
            }
        }
        // Taking the first element of an empty array gives an undefined value, so a missing server
        // or user list ends here as an empty id and is refused.
        const QJsonArray users = settings.value(QStringLiteral("vnext")).toArray().first().toObject()
                                     .value(QStringLiteral("users")).toArray();
        if (users.first().toObject().value(QStringLiteral("id")).toString().isEmpty())
            return QStringLiteral("infra/conf: VLESS users: invalid user");
    } else if (protocol == QLatin1String("shadowsocks")) {
        // An empty server list passes this loop and is refused afterwards, when firstServer finds
        // nothing.
        for (const QJsonValue &value : settings.value(QStringLiteral("servers")).toArray()) {
            const QJsonObject server = value.toObject();
            const QString method = server.value(QStringLiteral("method")).toString();
            if (!kShadowsocksMethods.contains(method))
                return QStringLiteral("infra/conf: unknown cipher method: %1").arg(method);
            if (server.value(QStringLiteral("password")).toString().isEmpty())
                return QStringLiteral("infra/conf: Shadowsocks password is not specified.");
        }
    }
    // VMess and Trojan settings get no credential check and arrive here directly.
    return {};
}

} // namespace

StubCore::StubCore(QHash<QString, QString> dialOverrides, QString serviceOffSwitch, QSet<QString> relayNodes,
                   QObject *parent)
    : QObject(parent), m_dialOverrides(std::move(dialOverrides)), m_serviceOffSwitch(std::move(serviceOffSwitch)),
      m_relayNodes(std::move(relayNodes))
{
}

bool StubCore::serviceAnswers() const
{
    // Looked up on every call, so a test can switch the service off and on while the core runs.
    return !QFile::exists(m_serviceOffSwitch);
}

bool StubCore::relaysThrough(const Endpoint &node) const
{
    return m_relayNodes.contains(QStringLiteral("%1:%2").arg(node.host).arg(node.port));
}

// Inbounds and nodes are appended and never cleared here, so a second load on the same object
// would add to the first.
QString StubCore::load(const QByteArray &configText)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(configText, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("infra/conf/serial: failed to parse json config > %1 at offset %2")
            .arg(error.errorString()).arg(error.offset);
    if (!doc.isObject())
        return QStringLiteral("infra/conf/serial: the configuration is not a JSON object");
    const QJsonObject config = doc.object();
    // Inbounds go first, so a configuration wrong in both parts reports the inbound's reason.
    if (QString reason = loadInbounds(config); !reason.isEmpty())
        return reason;
    return loadOutbounds(config);
}

QString StubCore::loadInbounds(const QJsonObject &config)
{
    for (const QJsonValue &value : config.value(QStringLiteral("inbounds")).toArray()) {
        const QJsonObject object = value.toObject();
        Inbound inbound;
        inbound.tag = object.value(QStringLiteral("tag")).toString();
        inbound.listen = object.value(QStringLiteral("listen")).toString(QStringLiteral("0.0.0.0"));
        inbound.protocol = object.value(QStringLiteral("protocol")).toString();
        const int port = object.value(QStringLiteral("port")).toInt();
        // Stricter than for a node, where 0 loads: there is no port to listen on. toInt gives 0
        // for a missing port or one written as a string, so those are refused here as well.
        if (port <= 0 || port > 65535)
            return QStringLiteral("infra/conf: invalid port of inbound \"%1\"").arg(inbound.tag);
        inbound.port = static_cast<quint16>(port);
        const QJsonObject settings = object.value(QStringLiteral("settings")).toObject();
        for (const QJsonValue &account : settings.value(QStringLiteral("accounts")).toArray()) {
            // A user name listed twice keeps the later password.
            inbound.accounts.insert(account.toObject().value(QStringLiteral("user")).toString(),
                                    account.toObject().value(QStringLiteral("pass")).toString());
        }
        // A SOCKS5 inbound asks for its accounts only with "auth":
        // "password"; the HTTP inbound whenever it has any.
        if (inbound.protocol == QLatin1String("socks")
            && settings.value(QStringLiteral("auth")).toString() != QLatin1String("password"))
            inbound.accounts.clear();
        // listen relies on this check: whatever is neither "dokodemo-door" nor "socks" there must
        // be "http".
        if (!QStringList{"socks", "http", "dokodemo-door"}.contains(inbound.protocol))
            return QStringLiteral("infra/conf: unknown config id: %1").arg(inbound.protocol);
        m_inbounds << inbound;
    }
    return {};
}

QString StubCore::loadOutbounds(const QJsonObject &config)
{
    const QJsonArray outbounds = config.value(QStringLiteral("outbounds")).toArray();
    if (outbounds.isEmpty())
        return QStringLiteral("infra/conf: no outbound");
    for (const QJsonValue &value : outbounds) {
        const QJsonObject outbound = value.toObject();
        const QString protocol = outbound.value(QStringLiteral("protocol")).toString();
        if (protocol.isEmpty())
            return QStringLiteral("infra/conf: outbound without protocol");
        if (!kOutboundProtocols.contains(protocol))
            return QStringLiteral("infra/conf: failed to parse to outbound detour config. > infra/conf: unknown config id: %1")
                .arg(protocol);
        // Outbounds such as "freedom" or "blackhole" name no server to dial, so they never become
        // nodes.
        if (!kProxyProtocols.contains(protocol))
            continue;
        const QJsonObject settings = outbound.value(QStringLiteral("settings")).toObject();
        if (QString reason = refusedCredentials(protocol, settings); !reason.isEmpty())
            return reason;
        const auto server = firstServer(settings);
        if (!server)
            return QStringLiteral("infra/conf: %1 settings: no server address").arg(protocol);
        // Nodes keep the order of the configuration, and node() uses that position as the attempt
        // number.
        m_nodes.append({*server, outbound.value(QStringLiteral("tag")).toString()});
    }
    // Traffic is booked on the first node until carriedBy names another. Without any proxy
    // outbound the tag stays empty, and count then skips the outbound side.
    if (!m_nodes.isEmpty())
        m_nodeTag = m_nodes.first().tag;
    // Having a balancer at all is what matters; its selector and strategy are not read.
    m_balanced = !config.value(QStringLiteral("routing")).toObject().value(QStringLiteral("balancers")).toArray().isEmpty();
    return {};
}

// Attempt 0 is the first node, and later attempts exist only with a balancer. With three nodes and
// a balancer, attempts 0, 1 and 2 give a node and 3 gives none; without a balancer, 1 already
// gives none.
std::optional<StubCore::Endpoint> StubCore::node(int attempt) const
{
    if (attempt < 0 || attempt >= m_nodes.size() || (attempt > 0 && !m_balanced))
        return std::nullopt;
    return m_nodes.at(attempt).endpoint;
}

// The tag is one value for the whole core, so bytes counted from now on, whichever session reports
// them, go to this node. An attempt out of range leaves it unchanged.
void StubCore::carriedBy(int attempt)
{
    if (attempt >= 0 && attempt < m_nodes.size())
        m_nodeTag = m_nodes.at(attempt).tag;
}

QString StubCore::listen()
{
    for (const Inbound &inbound : std::as_const(m_inbounds)) {
        // The parent owns the server, so it stops listening when the core is destroyed. When a
        // later inbound fails, the servers already opened keep listening until then.
        auto *server = new QTcpServer(this);
        if (!server->listen(QHostAddress(inbound.listen), inbound.port))
            return QStringLiteral("app/proxyman/inbound: failed to listen TCP on %1 > listen tcp %2:%1: %3")
                .arg(inbound.port).arg(inbound.listen, server->errorString());
        // Creates the entry at zero, so counters lists the inbound before its first connection.
        m_inboundTraffic.insert(inbound.tag, {});
        // The handlers below run long after this loop, so they capture copies of the tag and the
        // accounts rather than references to the loop's inbound.
        const QString tag = inbound.tag;
        if (inbound.protocol == QLatin1String("dokodemo-door")) {
            QObject::connect(server, &QTcpServer::newConnection, this, [this, server, tag] {
                // One signal may stand for several waiting connections, so the queue is emptied
                // each time.
                while (QTcpSocket *client = server->nextPendingConnection())
                    new ApiSession(this, tag, client);
            });
            continue;
        }
        const RelaySession::Kind kind =
            inbound.protocol == QLatin1String("socks") ? RelaySession::Kind::socks : RelaySession::Kind::http;
        const QHash<QString, QString> accounts = inbound.accounts;
        QObject::connect(server, &QTcpServer::newConnection, this, [this, server, kind, tag, accounts] {
            while (QTcpSocket *client = server->nextPendingConnection())
                new RelaySession(this, kind, tag, accounts, client);
        });
    }
    return {};
}

// Taken from the loaded configuration, so the list is available before listen is called.
QList<quint16> StubCore::ports() const
{
    QList<quint16> ports;
    for (const Inbound &inbound : m_inbounds)
        ports << inbound.port;
    return ports;
}

StubCore::Endpoint StubCore::dialTarget(const Endpoint &destination) const
{
    const QString key = QStringLiteral("%1:%2").arg(destination.host).arg(destination.port);
    const QString replacement = m_dialOverrides.value(key);
    // The last colon separates the port, so an IPv6 address keeps its own: "::1:8080" becomes host
    // "::1" and port 8080.
    const qsizetype colon = replacement.lastIndexOf(QLatin1Char(':'));
    // Covers both a destination without an override, where the position is -1, and an override
    // with nothing before the colon.
    if (colon <= 0)
        return destination;
    return {replacement.left(colon), replacement.mid(colon + 1).toUShort()};
}

// The arguments are amounts to add, not totals. With node tag "proxy", count("in", 100, 900) adds
// 100 up and 900 down to both "in" and "proxy".
void StubCore::count(const QString &inboundTag, qint64 uplink, qint64 downlink)
{
    Traffic &inbound = m_inboundTraffic[inboundTag];
    inbound.uplink += uplink;
    inbound.downlink += downlink;
    // Traffic of the "api" inbound is the client's own questions to the core and passes through no
    // node.
    if (inboundTag == QLatin1String("api") || m_nodeTag.isEmpty())
        return;
    Traffic &outbound = m_outboundTraffic[m_nodeTag];
    outbound.uplink += uplink;
    outbound.downlink += downlink;
}

// Names look like "inbound>>>in>>>traffic>>>uplink", and the pattern is a plain substring of them,
// so an empty one selects every counter. Entries come sorted by tag, inbounds before outbounds,
// uplink before downlink.
QList<StubCore::Counter> StubCore::counters(const QString &pattern, bool reset)
{
    QList<Counter> out;
    const auto add = [&](const QString &kind, QMap<QString, Traffic> &traffic) {
        for (auto it = traffic.begin(); it != traffic.end(); ++it) {
            for (const bool up : {true, false}) {
                const QString name = QStringLiteral("%1>>>%2>>>traffic>>>%3")
                                         .arg(kind, it.key(), up ? QStringLiteral("uplink") : QStringLiteral("downlink"));
                if (!name.contains(pattern))
                    continue;
                // A reference into the stored traffic, so the reset below reaches the original.
                // The value is appended first and the caller gets the amount from before the
                // reset; counters that do not match keep theirs.
                qint64 &value = up ? it->uplink : it->downlink;
                out.append({name, value});
                if (reset)
                    value = 0;
            }
        }
    };
    add(QStringLiteral("inbound"), m_inboundTraffic);
    add(QStringLiteral("outbound"), m_outboundTraffic);
    return out;
}

QByteArray StubCore::statsJson()
{
    // The real core omits zero values and is not consistent about numbers
    // versus digit strings; mix both so readers handle either.
    QJsonArray stat;
    // Reads without resetting, so repeated calls show growing totals. An uplink of 1500 is written
    // as the number 1500, a downlink of 1500 as the string "1500", and a zero leaves an entry with
    // just its name.
    for (const Counter &counter : counters({}, false)) {
        QJsonObject entry{{"name", counter.name}};
        if (counter.value != 0 && counter.name.endsWith(QLatin1String(">>>uplink")))
            entry.insert(QStringLiteral("value"), counter.value);
        else if (counter.value != 0)
            entry.insert(QStringLiteral("value"), QString::number(counter.value));
        stat << entry;
    }
    return QJsonDocument(QJsonObject{{"stat", stat}}).toJson(QJsonDocument::Indented);
}
