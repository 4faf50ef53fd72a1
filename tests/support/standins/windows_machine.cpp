/*
 * Turns the JSON files of a state folder into one in-memory picture of a Windows machine that the
 * network model can query. load() is the entry point: it gathers the adapters, then the added
 * routes, the firewall rules, the filters and the policies, and a missing or malformed file yields
 * defaults or nothing instead of an error. The result is a snapshot: a later change of the files,
 * or a process that ends, shows only after another load(). The route table is not stored; routes()
 * works it out from the adapters and the added routes on each call.
 */
#include "windows_machine.h"

#include "standin_context.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Used for a profile whose policy the description leaves out. The model looks only for
// "blockoutbound" in a policy, so under this one an outbound flow that no rule matches may leave.
const QString kDefaultPolicy = QStringLiteral("blockinbound,allowoutbound");

// Present on every Windows machine and enabled: the DNS client and the
// DHCP client may go out whatever the policy says.
const QList<QStringList> kPredefinedRules = {
    {"name=Core Networking - DNS (UDP-Out)", "dir=out", "action=allow", "protocol=UDP", "remoteport=53",
     "program=%SystemRoot%\\system32\\svchost.exe", "service=dnscache", "profile=any"},
    {"name=Core Networking - Dynamic Host Configuration Protocol (DHCP-Out)", "dir=out", "action=allow", "protocol=UDP",
     "localport=68", "remoteport=67", "program=%SystemRoot%\\system32\\svchost.exe", "service=dhcp", "profile=any"},
    {"name=Core Networking - Dynamic Host Configuration Protocol for IPv6(DHCPV6-Out)", "dir=out", "action=allow",
     "protocol=UDP", "localport=546", "remoteport=547", "program=%SystemRoot%\\system32\\svchost.exe", "service=dhcp",
     "profile=any"},
};

// A file that is missing, unreadable, malformed or not a JSON object gives an empty object, so
// callers can't tell these cases apart and treat them all as "nothing there".
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// A process's start time (clock ticks since boot); empty once it is gone
// or a zombie.
QString processStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A session without a stored pid reads as 0 and ends here, so it counts as a process that is
    // gone.
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The second field is the program name in parentheses, which may itself hold spaces and
    // parentheses. Splitting only after the last ")" keeps such a name from shifting the later
    // fields.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    // Skipping ") " makes index 0 the third field, so a field's index is its number minus three:
    // the twenty-second is at 19, and at least 20 entries are needed.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // The state is the third field, the start time the twenty-second.
    if (fields.size() < 20 || fields.at(0) == "Z")
        return {};
    return QString::fromLatin1(fields.at(19));
}

// Each range is a [low, high] pair; a single port is written [443, 443]. A value that is absent or
// no array gives an empty list, which the model reads as "no restriction".
QList<WindowsMachine::PortRange> portRanges(const QJsonValue &value)
{
    QList<WindowsMachine::PortRange> ranges;
    for (const QJsonValue &range : value.toArray())
        ranges << WindowsMachine::PortRange{range.toArray().at(0).toInt(), range.toArray().at(1).toInt()};
    return ranges;
}

// An item that is no string becomes an empty string and is not dropped; a value that is no array
// gives an empty list.
QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &item : value.toArray())
        out << item.toString();
    return out;
}

} // namespace

// Also shows the form machine.json has to take. Index 12 must stay clear of kLoopbackIndex (1) and
// kWintunIndex (45), because adapter() returns the first adapter with a given index.
QJsonObject WindowsMachine::homeWired()
{
    return QJsonObject{
        {"profile", "private"},
        {"adapters",
         QJsonArray{QJsonObject{
             {"index", 12},
             {"name", "Ethernet"},
             {"metric", 25},
             {"addresses", QJsonArray{"192.168.1.10/24", "fe80::a00:27ff:fe4e:66a1/64", "fd00::10/64"}},
             {"gateway", "192.168.1.1"},
             {"gateway6", "fe80::1"},
             {"dns", QJsonArray{"192.168.1.1", "fe80::1", "fd00::1"}},
             {"dhcp", "192.168.1.1"},
         }}},
    };
}

// These are the keys load() fills the policies under, and their lower-case spelling is what a
// lookup by the current profile needs.
QStringList WindowsMachine::profileNames()
{
    return {QStringLiteral("domain"), QStringLiteral("private"), QStringLiteral("public")};
}

std::optional<int> WindowsMachine::maskLength(const QString &mask)
{
    QHostAddress address;
    if (!address.setAddress(mask) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    const quint32 bits = address.toIPv4Address();
    int length = 0;
    while (length < 32 && (bits & (0x80000000u >> length)) != 0)
        ++length;
    // The length check comes first because shifting a 32-bit value by 32 is undefined; a full mask
    // has no bits left to test anyway.
    if (length < 32 && (bits << length) != 0)
        return std::nullopt;
    return length;
}

// Splits at the first "=", so a value may contain more of them. Arguments without "=" or without a
// key are skipped, and a repeated key keeps its last value. Keys are lowered because the model
// looks them up in lower case; values keep their case.
WindowsMachine::Rule WindowsMachine::ruleFrom(const QStringList &args)
{
    Rule rule;
    for (const QString &arg : args) {
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        if (equals > 0)
            rule.insert(arg.left(equals).toLower(), arg.mid(equals + 1));
    }
    return rule;
}

// The loopback, the described adapters and the bridge's adapter all pass through here, so a field
// left out gets the same default for each of them.
void WindowsMachine::addAdapter(const QJsonObject &object)
{
    Adapter adapter;
    adapter.index = object.value(QStringLiteral("index")).toInt();
    adapter.name = object.value(QStringLiteral("name")).toString();
    adapter.physical = object.value(QStringLiteral("physical")).toBool(true);
    adapter.metric = object.value(QStringLiteral("metric")).toInt(25);
    adapter.mtu = object.value(QStringLiteral("mtu")).toInt(1500);
    for (const QString &text : strings(object.value(QStringLiteral("addresses")))) {
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(text);
        QHostAddress address;
        address.setAddress(text.section(QLatin1Char('/'), 0, 0));
        adapter.addresses << Address{address, subnet.second};
    }
    adapter.gateway = object.value(QStringLiteral("gateway")).toString();
    adapter.gatewayMetric = object.value(QStringLiteral("gateway_metric")).toInt();
    adapter.gateway6 = object.value(QStringLiteral("gateway6")).toString();
    adapter.dns = strings(object.value(QStringLiteral("dns")));
    adapter.dhcp = object.value(QStringLiteral("dhcp")).toString();
    m_adapters << adapter;
}

// The order matters. The loopback goes in first, as adapters() promises, and the "gateway" file is
// applied before the bridge's adapter is added, so it can't give that adapter a default route.
WindowsMachine WindowsMachine::load(const QString &stateDir)
{
    WindowsMachine machine;
    const QDir dir(stateDir);
    QJsonObject description = readObject(dir.filePath(QStringLiteral("machine.json")));
    // A machine.json that can't be parsed ends up here too, so a typing error in it silently gives
    // the home PC.
    if (description.isEmpty())
        description = homeWired();
    const QJsonObject state = readObject(dir.filePath(QStringLiteral("state.json")));

    machine.addAdapter(QJsonObject{{"index", kLoopbackIndex},
                                   {"name", "Loopback Pseudo-Interface 1"},
                                   {"physical", false},
                                   {"metric", 75},
                                   {"mtu", 4294967295.0},
                                   {"addresses", QJsonArray{"127.0.0.1/8", "::1/128"}}});
    for (const QJsonValue &adapter : description.value(QStringLiteral("adapters")).toArray())
        machine.addAdapter(adapter.toObject());

    // Only the IPv4 gateway is touched; an adapter's IPv6 default route stays even when the file
    // is empty.
    QFile gateway(dir.filePath(QStringLiteral("gateway")));
    if (gateway.open(QIODevice::ReadOnly)) {
        const QString moved = QString::fromUtf8(gateway.readAll()).trimmed();
        bool done = false;
        for (Adapter &adapter : machine.m_adapters) {
            if (adapter.index == kLoopbackIndex)
                continue;
            // An empty file clears the gateway of each adapter but the loopback. Otherwise only
            // the first adapter that has a gateway or is physical gets the new address, and `done`
            // keeps later ones as they were.
            if (moved.isEmpty()) {
                adapter.gateway.clear();
            } else if (!done && (!adapter.gateway.isEmpty() || adapter.physical)) {
                adapter.gateway = moved;
                done = true;
            }
        }
    }

    const QJsonObject interfaces = state.value(QStringLiteral("interfaces")).toObject();
    for (const QJsonObject &bridge : StandinContext::liveProcessesIn(stateDir, QStringLiteral("tun2socks"))) {
        // A bridge that runs without bringing its adapter up registers "adapter" as false and must
        // not make "wintun" appear.
        if (!bridge.value(QStringLiteral("adapter")).toBool())
            continue;
        const QJsonObject settings = interfaces.value(QStringLiteral("wintun")).toObject();
        QJsonArray addresses;
        if (const auto length = maskLength(settings.value(QStringLiteral("mask")).toString()))
            addresses << QStringLiteral("%1/%2").arg(settings.value(QStringLiteral("address")).toString()).arg(*length);
        QJsonArray dns;
        if (settings.contains(QStringLiteral("dns")))
            dns << settings.value(QStringLiteral("dns"));
        machine.addAdapter(QJsonObject{{"index", kWintunIndex},
                                       {"name", "wintun"},
                                       {"physical", false},
                                       {"metric", settings.value(QStringLiteral("metric")).toInt(5)},
                                       {"mtu", 1400},
                                       {"addresses", addresses},
                                       {"dns", dns}});
        // One adapter is enough however many bridges run; a second would share the same index and
        // name.
        break;
    }

    for (const QJsonValue &route : state.value(QStringLiteral("routes")).toArray())
        machine.m_addedRoutes << route.toObject();

    // The predefined rules go first. The order doesn't change whether a flow passes, only which of
    // several matching rules is named as the reason.
    for (const QStringList &args : kPredefinedRules)
        machine.m_rules << ruleFrom(args);
    for (const QJsonValue &args : description.value(QStringLiteral("rules")).toArray())
        machine.m_rules << ruleFrom(strings(args));

    // Has to be spelled as in profileNames(), since the policy is looked up by exactly this text.
    machine.m_profile = description.value(QStringLiteral("profile")).toString(QStringLiteral("private"));
    machine.m_firewallEnforced =
        description.value(QStringLiteral("firewall")).toString(QStringLiteral("on")) == QLatin1String("on");
    machine.loadFilters(stateDir);
    const QJsonObject own = description.value(QStringLiteral("policies")).toObject();
    // Lowered because the model searches the policy for "blockoutbound" with regard to case.
    for (const QString &profile : profileNames())
        machine.m_policies.insert(profile, own.value(profile).toString(kDefaultPolicy).toLower());
    return machine;
}

// Keeps only the filters in force now, so the model needn't know about sessions. A family other
// than "ipv6" counts as IPv4, an action other than "permit" as a block, and conditions left out
// stay empty, which the model takes as "any".
void WindowsMachine::loadFilters(const QString &stateDir)
{
    const QJsonObject wfp = readObject(QDir(stateDir).filePath(QStringLiteral("wfp.json")));
    const QJsonObject sessions = wfp.value(QStringLiteral("sessions")).toObject();
    for (const QJsonValue &value : wfp.value(QStringLiteral("filters")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (!entry.value(QStringLiteral("persistent")).toBool()) {
            // A dynamic session's filters live as long as its process.
            const QJsonObject session = sessions.value(entry.value(QStringLiteral("session")).toString()).toObject();
            const QString start = processStart(session.value(QStringLiteral("pid")).toInteger());
            // The pid alone isn't enough, as the system may have given it to a new process. The
            // start time must match the stored one as well.
            if (start.isEmpty() || start != session.value(QStringLiteral("start")).toString())
                continue;
        }
        const QJsonObject conditions = entry.value(QStringLiteral("conditions")).toObject();
        Filter filter;
        filter.name = entry.value(QStringLiteral("name")).toString();
        filter.sublayer = entry.value(QStringLiteral("sublayer")).toString();
        filter.ipv6 = entry.value(QStringLiteral("family")).toString() == QLatin1String("ipv6");
        filter.permit = entry.value(QStringLiteral("action")).toString() == QLatin1String("permit");
        filter.weight = entry.value(QStringLiteral("weight")).toInt();
        filter.hard = entry.value(QStringLiteral("hard")).toBool();
        filter.loopback = conditions.value(QStringLiteral("loopback")).toBool();
        filter.interfaceIndex = conditions.value(QStringLiteral("interface")).toInt();
        filter.programs = strings(conditions.value(QStringLiteral("programs")));
        for (const QString &prefix : strings(conditions.value(QStringLiteral("remote_addresses")))) {
            if (const std::optional<IpRange> range = IpRange::parse(prefix))
                filter.remoteAddresses << *range;
        }
        for (const QJsonValue &protocol : conditions.value(QStringLiteral("protocols")).toArray())
            filter.protocols << protocol.toInt();
        filter.remotePorts = portRanges(conditions.value(QStringLiteral("remote_ports")));
        filter.localPorts = portRanges(conditions.value(QStringLiteral("local_ports")));
        // This is a single [low, high] pair, not a list of pairs as for ports, so it is wrapped in
        // an array for portRanges(), which then returns exactly one range. Left unset, the filter
        // doesn't look at ICMP types.
        if (conditions.contains(QStringLiteral("icmp_types")))
            filter.icmpTypes = portRanges(QJsonArray{conditions.value(QStringLiteral("icmp_types"))}).first();
        m_filters << filter;
    }
}

// The pointer leads into this machine's own list, so it must not outlive the machine. It is null
// when no adapter has the index.
const WindowsMachine::Adapter *WindowsMachine::adapter(int index) const
{
    for (const Adapter &adapter : m_adapters) {
        if (adapter.index == index)
            return &adapter;
    }
    return nullptr;
}

const WindowsMachine::Adapter *WindowsMachine::adapterNamed(const QString &name) const
{
    for (const Adapter &adapter : m_adapters) {
        if (adapter.name.compare(name, Qt::CaseInsensitive) == 0)
            return &adapter;
    }
    return nullptr;
}

// Order counts among equals: the model keeps the first of two routes with the same prefix length
// and cost, so the adapters' own routes win over added ones.
QList<WindowsMachine::Route> WindowsMachine::routes() const
{
    QList<Route> routes;
    for (const Adapter &adapter : m_adapters) {
        for (const Address &address : adapter.addresses)
            routes << Route{IpRange::prefix(address.address, address.prefix), {}, adapter.index, 256};
        bool hasIpv6 = false;
        for (const Address &address : adapter.addresses)
            hasIpv6 = hasIpv6 || address.address.protocol() == QAbstractSocket::IPv6Protocol;
        // An adapter with any IPv6 address also reaches link-local and multicast destinations. If
        // it has an fe80 address of its own, fe80::/64 is listed twice, which changes nothing in
        // the choice of route.
        if (hasIpv6 && adapter.index != kLoopbackIndex) {
            routes << Route{*IpRange::parse(QStringLiteral("fe80::/64")), {}, adapter.index, 256};
            routes << Route{*IpRange::parse(QStringLiteral("ff00::/8")), {}, adapter.index, 256};
        }
        if (!adapter.gateway.isEmpty()) {
            const QHostAddress hop(adapter.gateway);
            routes << Route{*IpRange::parse(QStringLiteral("0.0.0.0/0")),
                            hop == QHostAddress(QHostAddress::AnyIPv4) ? QHostAddress() : hop, adapter.index,
                            adapter.gatewayMetric};
        }
        if (!adapter.gateway6.isEmpty())
            routes << Route{*IpRange::parse(QStringLiteral("::/0")), QHostAddress(adapter.gateway6), adapter.index,
                            256};
    }
    for (const QJsonObject &added : m_addedRoutes) {
        const QHostAddress destination(added.value(QStringLiteral("destination")).toString());
        const auto length = maskLength(added.value(QStringLiteral("mask")).toString());
        if (destination.isNull() || !length)
            continue;
        const QHostAddress hop(added.value(QStringLiteral("gateway")).toString());
        // The interface is stored as text; a missing one or one that is no number gives 0 and is
        // looked up from the gateway below.
        int index = added.value(QStringLiteral("if")).toString().toInt();
        if (index == 0) {
            // Without an interface, Windows takes the one whose subnet holds the gateway.
            for (const Adapter &adapter : m_adapters) {
                for (const Address &address : adapter.addresses) {
                    if (index == 0 && IpRange::prefix(address.address, address.prefix).contains(hop))
                        index = adapter.index;
                }
            }
        }
        // A route through "wintun" is left out while no bridge runs, though addedRoutes() still
        // lists it. The model relies on this check: it uses the adapter of each route without
        // testing for null.
        if (adapter(index) == nullptr)
            continue;
        routes << Route{IpRange::prefix(destination, *length),
                        hop == QHostAddress(QHostAddress::AnyIPv4) ? QHostAddress() : hop, index,
                        added.value(QStringLiteral("metric")).toString().toInt()};
    }
    return routes;
}
