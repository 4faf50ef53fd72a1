/*
 * Predicts what becomes of an outbound flow on the loaded machine: which adapter it leaves by,
 * whether it may, and what decided that. decide() runs the steps in a fixed order: it picks a
 * route, then a source address, then consults the platform filters and at last the firewall's
 * rules and policy, and the first step that settles the matter ends it. Filters and firewall need
 * the results of the earlier steps, the filters the interface and the rules the source address.
 * The machine is only read, so the same flow gets the same answer about passing each time.
 */
#include "windows_network_model.h"

#include <algorithm>
#include <tuple>

namespace {

// Has to equal what expandPath() makes of "%SystemRoot%\system32\svchost.exe", or the predefined
// DNS rule would not match the flow from dnsQuery().
const QString kSvchost = QStringLiteral("C:\\Windows\\system32\\svchost.exe");

// Applied to the programs of firewall rules only. A variable other than these two stays as it is,
// so such a rule matches no ordinary path.
QString expandPath(QString path)
{
    path.replace(QStringLiteral("%SystemRoot%"), QStringLiteral("C:\\Windows"), Qt::CaseInsensitive);
    path.replace(QStringLiteral("%ProgramFiles%"), QStringLiteral("C:\\Program Files"), Qt::CaseInsensitive);
    return path;
}

// A key that a rule doesn't have reads as an empty string, so a condition left out counts as met.
bool isAny(const QString &value)
{
    return value.isEmpty() || value.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0;
}

// Takes lists such as "80,443,1000-2000", with both ends of a range included. A single port has no
// "-", so first and last are the same item and the range is one port wide.
bool portMatches(const QString &list, int port)
{
    if (isAny(list))
        return true;
    for (const QString &item : list.split(QLatin1Char(','))) {
        const QStringList ends = item.trimmed().split(QLatin1Char('-'));
        const int low = ends.first().toInt();
        const int high = ends.last().toInt();
        // Port 0 stands for a port that isn't known and meets no specific list. The check also
        // keeps an item that is no number, which reads as 0, from matching it.
        if (port != 0 && port >= low && port <= high)
            return true;
    }
    return false;
}

// Rules may give TCP and UDP as 6 and 17, while flows carry names, so the two numbers are turned
// into names before comparing.
bool protocolMatches(const QString &rule, const QString &flow)
{
    if (isAny(rule))
        return true;
    const QString name = rule.toLower() == QLatin1String("6") ? QStringLiteral("tcp")
        : rule.toLower() == QLatin1String("17")               ? QStringLiteral("udp")
                                                              : rule.toLower();
    return name == flow.toLower();
}

bool profileMatches(const QString &rule, const QString &profile)
{
    return isAny(rule) || rule.split(QLatin1Char(',')).contains(profile, Qt::CaseInsensitive);
}

// Filters list protocols by number. A name not known here gives -1, so the flow passes only
// filters whose protocol list is empty or holds that value.
int protocolNumber(const QString &protocol)
{
    const QString name = protocol.toLower();
    return name == QLatin1String("tcp")   ? 6
        : name == QLatin1String("udp")    ? 17
        : name == QLatin1String("icmpv6") ? 58
                                          : -1;
}

// No ranges means no restriction. Otherwise one range has to hold the value, both ends included:
// 53 is within (53, 53).
bool inRanges(const QList<WindowsMachine::PortRange> &ranges, int value)
{
    return ranges.isEmpty()
        || std::any_of(ranges.begin(), ranges.end(), [value](const WindowsMachine::PortRange &range) {
               return value >= range.first && value <= range.second;
           });
}

// Cuts the interface off a scoped address: "fe80::1%12" becomes fe80::1.
QHostAddress withoutScope(const QString &text)
{
    return QHostAddress(text.section(QLatin1Char('%'), 0, 0));
}

} // namespace

// decide() names the interface once it has a route, so an empty name means none was found, or that
// the flow was bound to an address no adapter holds. A blocked flow keeps its interface name,
// which is why that test comes first.
QString WindowsNetworkModel::Decision::verdict() const
{
    if (interfaceName.isEmpty())
        return QStringLiteral("no route");
    return allowed ? interfaceName : QStringLiteral("blocked");
}

// Built to fit the predefined DNS rule in program, service, protocol and port, so such a query
// passes even a "blockoutbound" policy unless a filter or a block rule stops it.
WindowsNetworkModel::Flow WindowsNetworkModel::dnsQuery(const QHostAddress &resolver)
{
    return Flow{kSvchost, QStringLiteral("dnscache"), QStringLiteral("udp"), resolver, 53, 0};
}

std::optional<WindowsMachine::Route> WindowsNetworkModel::route(const QHostAddress &remote, int onlyInterface) const
{
    std::optional<WindowsMachine::Route> best;
    int bestCost = 0;
    for (const WindowsMachine::Route &candidate : m_machine.routes()) {
        if (!candidate.destination.contains(remote)
            || (onlyInterface != 0 && candidate.interfaceIndex != onlyInterface))
            continue;
        const int cost = candidate.metric + m_machine.adapter(candidate.interfaceIndex)->metric;
        const int length = candidate.destination.prefixLength();
        if (!best || length > best->destination.prefixLength()
            || (length == best->destination.prefixLength() && cost < bestCost)) {
            // The comparison is strict, so of two equal routes the one listed first stays.
            best = candidate;
            bestCost = cost;
        }
    }
    return best;
}

WindowsNetworkModel::Decision WindowsNetworkModel::decide(const Flow &flow) const
{
    Decision decision;
    // 0 means the flow isn't bound. A bound flow may use only routes of the adapter that holds its
    // address, even if another adapter has a better one.
    int boundInterface = 0;
    for (const WindowsMachine::Adapter &adapter : m_machine.adapters()) {
        for (const WindowsMachine::Address &address : adapter.addresses) {
            if (!flow.boundLocal.isNull() && address.address.isEqual(flow.boundLocal))
                boundInterface = adapter.index;
        }
    }
    // A connection bound to an address no adapter holds cannot be made.
    if (!flow.boundLocal.isNull() && boundInterface == 0)
        return decision;
    const std::optional<WindowsMachine::Route> chosen = route(flow.remote, boundInterface);
    if (!chosen)
        return decision;
    const WindowsMachine::Adapter *adapter = m_machine.adapter(chosen->interfaceIndex);
    decision.interfaceName = adapter->name;
    // The source address: one of the family on that adapter, link-local for
    // a link-local destination.
    for (const WindowsMachine::Address &address : adapter->addresses) {
        // The first address that fits is kept. On the home PC a flow to fe80::1 gets the fe80
        // address and one to a global IPv6 address gets fd00::10.
        if (address.address.protocol() == flow.remote.protocol()
            && address.address.isLinkLocal() == flow.remote.isLinkLocal() && decision.local.isNull())
            decision.local = address.address;
    }
    // Returns before filters and firewall are consulted, so neither can block a flow to the
    // machine itself.
    if (chosen->interfaceIndex == WindowsMachine::kLoopbackIndex) {
        decision.allowed = true;
        decision.decidedBy = QStringLiteral("loopback");
        return decision;
    }
    // Each sublayer's deciding filter.
    QHash<QString, const WindowsMachine::Filter *> deciding;
    for (const WindowsMachine::Filter &filter : m_machine.filters()) {
        if (!filterMatches(filter, flow, chosen->interfaceIndex))
            continue;
        // Looking up a new sublayer inserts a null pointer, and the reference lets the assignment
        // below update the map in place.
        const WindowsMachine::Filter *&best = deciding[filter.sublayer];
        // The heavier filter wins within a sublayer, and at equal weight a block beats a permit: a
        // permit of 12 overrides a block of 10, but a permit of 10 does not.
        if (best == nullptr || filter.weight > best->weight || (filter.weight == best->weight && !filter.permit))
            best = &filter;
    }
    // A hard permit ends the arbitration (ours sit in the heaviest
    // sublayer): no block of another sublayer, the firewall's included,
    // overrides it.
    for (const WindowsMachine::Filter *filter : std::as_const(deciding)) {
        if (filter->permit && filter->hard) {
            decision.allowed = true;
            decision.decidedBy = filter->name;
            return decision;
        }
    }
    // This needs a loop of its own after the search for hard permits: QHash has no fixed order, so
    // in a shared loop a block could be met before the hard permit that overrides it. One blocking
    // sublayer is enough here, and a permit that isn't hard leaves the decision to the firewall.
    for (const WindowsMachine::Filter *filter : std::as_const(deciding)) {
        if (!filter->permit) {
            decision.decidedBy = filter->name;
            return decision;
        }
    }
    if (!m_machine.firewallEnforced()) {
        decision.allowed = true;
        decision.decidedBy = QStringLiteral("firewall not enforced");
        return decision;
    }
    std::tie(decision.allowed, decision.decidedBy) = firewallVerdict(flow, decision.local);
    return decision;
}

// A matching block rule wins wherever it stands in the list. That is why an allow rule is only
// remembered, the first one by name, and the loop goes on to the end.
std::pair<bool, QString> WindowsNetworkModel::firewallVerdict(const Flow &flow, const QHostAddress &local) const
{
    QString allowedBy;
    for (const WindowsMachine::Rule &rule : m_machine.rules()) {
        if (!ruleMatches(rule, flow, local))
            continue;
        const QString action = rule.value(QStringLiteral("action")).toLower();
        if (action == QLatin1String("block"))
            return {false, rule.value(QStringLiteral("name"))};
        if (action == QLatin1String("allow") && allowedBy.isEmpty())
            allowedBy = rule.value(QStringLiteral("name"));
    }
    if (!allowedBy.isEmpty())
        return {true, allowedBy};
    // Reached when no rule decided. A profile without an entry gives an empty policy, which lets
    // the flow out.
    const QString policy = m_machine.policies().value(m_machine.profile());
    return {!policy.contains(QLatin1String("blockoutbound")), QStringLiteral("policy")};
}

// All conditions have to hold, and one left empty holds for any flow. The address family is the
// exception: it is compared each time, so covering IPv4 and IPv6 takes two filters.
bool WindowsNetworkModel::filterMatches(const WindowsMachine::Filter &filter, const Flow &flow,
                                        int interfaceIndex) const
{
    if (filter.ipv6 != (flow.remote.protocol() == QAbstractSocket::IPv6Protocol))
        return false;
    if ((filter.loopback && interfaceIndex != WindowsMachine::kLoopbackIndex)
        || (filter.interfaceIndex != 0 && filter.interfaceIndex != interfaceIndex))
        return false;
    // The whole path is compared without expanding variables, so a filter has to list programs by
    // their full path.
    if (!filter.programs.isEmpty() && !filter.programs.contains(flow.program, Qt::CaseInsensitive))
        return false;
    if (!filter.remoteAddresses.isEmpty()
        && std::none_of(filter.remoteAddresses.begin(), filter.remoteAddresses.end(),
                        [&flow](const IpRange &range) { return range.contains(flow.remote); }))
        return false;
    if (!filter.protocols.isEmpty() && !filter.protocols.contains(protocolNumber(flow.protocol)))
        return false;
    // A negative type marks a flow without an ICMP type, which can't meet this condition; 0 is a
    // real type.
    if (filter.icmpTypes && (flow.icmpType < 0 || !inRanges({*filter.icmpTypes}, flow.icmpType)))
        return false;
    return inRanges(filter.remotePorts, flow.remotePort) && inRanges(filter.localPorts, flow.localPort);
}

QStringList WindowsNetworkModel::nameQueryReaches() const
{
    QStringList reached;
    for (const WindowsMachine::Adapter &adapter : m_machine.adapters()) {
        for (const QString &resolver : adapter.dns) {
            const Decision decision = decide(dnsQuery(withoutScope(resolver)));
            if (decision.allowed)
                reached << resolver + QLatin1Char('@') + decision.interfaceName;
        }
    }
    return reached;
}

bool WindowsNetworkModel::ruleMatches(const WindowsMachine::Rule &rule, const Flow &flow,
                                      const QHostAddress &local) const
{
    // The direction has to be given as "out"; a rule without one doesn't match. A missing "enable"
    // counts as enabled, and only "no" switches the rule off.
    if (rule.value(QStringLiteral("dir")).toLower() != QLatin1String("out")
        || rule.value(QStringLiteral("enable")).toLower() == QLatin1String("no"))
        return false;
    if (!profileMatches(rule.value(QStringLiteral("profile")), m_machine.profile())
        || !protocolMatches(rule.value(QStringLiteral("protocol")), flow.protocol))
        return false;
    if (!portMatches(rule.value(QStringLiteral("remoteport")), flow.remotePort)
        || !portMatches(rule.value(QStringLiteral("localport")), flow.localPort))
        return false;
    if (!addressListMatches(rule.value(QStringLiteral("remoteip")), flow.remote)
        || !addressListMatches(rule.value(QStringLiteral("localip")), local))
        return false;
    const QString program = rule.value(QStringLiteral("program"));
    if (!isAny(program) && expandPath(program).compare(flow.program, Qt::CaseInsensitive) != 0)
        return false;
    const QString service = rule.value(QStringLiteral("service"));
    return isAny(service) || service.compare(flow.service, Qt::CaseInsensitive) == 0;
}

// One matching item is enough. The keywords are resolved against the adapters present at load, so
// what a rule covers changes with the machine, for example when the bridge's resolver appears.
bool WindowsNetworkModel::addressListMatches(const QString &list, const QHostAddress &address) const
{
    if (isAny(list))
        return true;
    for (const QString &rawItem : list.split(QLatin1Char(','))) {
        const QString item = rawItem.trimmed().toLower();
        QStringList members;
        if (item == QLatin1String("localsubnet")) {
            for (const WindowsMachine::Adapter &adapter : m_machine.adapters()) {
                if (adapter.index == WindowsMachine::kLoopbackIndex)
                    continue;
                for (const WindowsMachine::Address &own : adapter.addresses) {
                    if (IpRange::prefix(own.address, own.prefix).contains(address))
                        return true;
                }
                // A link-local address counts as local even if no adapter lists an fe80 prefix, as
                // long as the adapter has some address.
                if (address.isLinkLocal() && !adapter.addresses.isEmpty())
                    return true;
            }
            continue;
        }
        for (const WindowsMachine::Adapter &adapter : m_machine.adapters()) {
            if (item == QLatin1String("dns"))
                members << adapter.dns;
            else if (item == QLatin1String("dhcp"))
                members << adapter.dhcp;
            else if (item == QLatin1String("defaultgateway"))
                members << adapter.gateway << adapter.gateway6;
        }
        // An item that is no keyword gathers nothing from the adapters and stands for itself, as a
        // literal address or prefix.
        if (members.isEmpty())
            members << item;
        for (const QString &member : std::as_const(members)) {
            // A resolver or gateway may carry a scope such as "%12", which is cut off before
            // parsing. A member that doesn't parse is passed over and the next one is tried.
            const std::optional<IpRange> range = IpRange::parse(member.section(QLatin1Char('%'), 0, 0));
            if (range && range->contains(address))
                return true;
        }
    }
    return false;
}
