#include "core_config/xray_desktop_config.h"

#include "core_config/node_outbound.h"
#include "core_config/xray_config.h"
#include "subscription/link_uri.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace qrion {

using Json = nlohmann::ordered_json;

namespace {

// The decimal integer a statistics value stands for: a JSON integer, or a
// text holding one. Anything else counts as 0.
qint64 counterValue(const Json &entry)
{
    const auto value = entry.find("value");
    if (value == entry.end())
        return 0;
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<qint64>();
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? static_cast<qint64>(number)
                                                                                        : 0;
    }
    if (!value->is_string())
        return 0;
    std::string_view text = value->get_ref<const std::string &>();
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    qint64 number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? number : 0;
}

// Totals past the 64-bit range stay at its edge instead of wrapping.
void addSaturating(qint64 &sum, qint64 value)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    if (value > 0 && sum > max - value)
        sum = max;
    else if (value < 0 && sum < min - value)
        sum = min;
    else
        sum += value;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

Json XrayDesktopConfig::inbounds()
{
    const LocalPorts ports;
    return Json::array({
        Json{{"tag", "socks-in"},
             {"listen", "127.0.0.1"},
             {"port", ports.socks},
             {"protocol", "socks"},
             {"settings", Json{{"udp", true}, {"auth", "noauth"}}}},
        Json{{"tag", "http-in"}, {"listen", "127.0.0.1"}, {"port", ports.http}, {"protocol", "http"}},
    });
}

QString XrayDesktopConfig::nodeConfig(const QString &link)
{
    return XrayConfig::encode(nodeConfig(NodeLink::parse(link)));
}

Json XrayDesktopConfig::nodeConfig(const NodeLink &link)
{
    std::optional<Json> node = NodeOutbound::of(link);
    if (!node)
        throw std::invalid_argument("the link gives no outbound");
    (*node)["tag"] = "proxy";
    return Json{{"log", Json{{"loglevel", "warning"}}},
                {"inbounds", inbounds()},
                {"outbounds",
                 Json::array({std::move(*node), Json{{"protocol", "freedom"}, {"tag", "direct"}},
                              Json{{"protocol", "blackhole"}, {"tag", "blackhole"}}})}};
}

Json XrayDesktopConfig::singleNodeTree(const QString &text, bool ruRouting, const QStringList &domains)
{
    const NodeLink link = NodeLink::parse(text);
    Json config = nodeConfig(link);
    XrayConfig::build(config, link.fields(), ruRouting, domains);
    return config;
}

QString XrayDesktopConfig::balancedConfig(const QStringList &links, bool ruRouting, const QStringList &domains)
{
    return XrayConfig::encode(balancedTree(links, ruRouting, domains));
}

Json XrayDesktopConfig::balancedTree(const QStringList &links, bool ruRouting, const QStringList &domains)
{
    std::vector<BalancedNodeTree> nodes;
    QList<NodeLink> joining;
    for (const QString &text : links) {
        const NodeLink link = NodeLink::parse(text);
        if (link.standsAlone())
            nodes.push_back({nodeConfig(link), link.fields()});
        else if (link.isKnown())
            joining.append(link);
    }
    if (nodes.empty())
        throw std::invalid_argument("connectBalanced: no vless link");
    return XrayConfig::buildBalancedTree(std::move(nodes), domains, ruRouting, joining);
}

QString XrayDesktopConfig::applyDesktopFakeDns(const QString &text)
{
    Json config = XrayConfig::decode(text);
    applyDesktopFakeDns(config);
    return XrayConfig::encode(config);
}

void XrayDesktopConfig::applyDesktopFakeDns(Json &config)
{
    config["dns"] = Json{{"servers", Json::array({Json{{"address", "fakedns"}}, "https://1.1.1.1/dns-query"})},
                         {"queryStrategy", "UseIPv4"}};
    config["fakedns"] = Json::array({Json{{"ipPool", "198.18.0.0/15"}, {"poolSize", 65535}}});

    const auto inbounds = config.find("inbounds");
    if (inbounds != config.end() && inbounds->is_array()) {
        for (Json &inbound : *inbounds) {
            if (inbound.is_object()) {
                inbound["sniffing"] = Json{{"enabled", true},
                                           {"destOverride", Json::array({"fakedns", "http", "tls", "quic"})},
                                           {"routeOnly", false}};
            }
        }
    }

    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array())
        throw std::invalid_argument("the core configuration has no outbounds list");
    if (!XrayConfig::firstOutbound(config, "dns"))
        outbounds->push_back(Json{{"protocol", "dns"}, {"tag", "dns-out"}});

    Json &rules = XrayConfig::routingRules(config);
    rules.insert(rules.begin(), Json{{"type", "field"}, {"port", 53}, {"outboundTag", "dns-out"}});
}

QString XrayDesktopConfig::applyDesktopStats(const QString &text)
{
    Json config = XrayConfig::decode(text);
    applyDesktopStats(config);
    return XrayConfig::encode(config);
}

void XrayDesktopConfig::applyDesktopStats(Json &config)
{
    config["stats"] = Json::object();
    config["api"] = Json{{"tag", "api"}, {"services", Json::array({"StatsService"})}};
    config["policy"] = Json{{"system", Json{{"statsInboundUplink", true}, {"statsInboundDownlink", true}}}};

    Json &inbounds = config["inbounds"];
    if (!inbounds.is_array())
        inbounds = Json::array();
    const bool hasApiInbound = std::any_of(inbounds.begin(), inbounds.end(), [](const Json &inbound) {
        return inbound.is_object() && XrayConfig::hasText(inbound, "tag", "api");
    });
    if (!hasApiInbound) {
        inbounds.push_back(Json{{"tag", "api"},
                                {"listen", "127.0.0.1"},
                                {"port", LocalPorts().api},
                                {"protocol", "dokodemo-door"},
                                {"settings", Json{{"address", "127.0.0.1"}}}});
    }

    Json &rules = XrayConfig::routingRules(config);
    const bool hasApiRule = std::any_of(rules.begin(), rules.end(), [](const Json &rule) {
        return rule.is_object()
            && (XrayConfig::hasText(rule, "outboundTag", "api") || XrayConfig::hasText(rule, "inboundTag", "api"));
    });
    if (!hasApiRule)
        rules.insert(rules.begin(),
                     Json{{"type", "field"}, {"inboundTag", Json::array({"api"})}, {"outboundTag", "api"}});
}

QString XrayDesktopConfig::applyLocalPorts(const QString &text, const LocalPorts &ports)
{
    Json config = XrayConfig::decode(text);
    const auto inbounds = config.find("inbounds");
    if (inbounds == config.end() || !inbounds->is_array())
        return text;
    applyLocalPorts(config, ports);
    return XrayConfig::encode(config);
}

void XrayDesktopConfig::applyLocalPorts(Json &config, const LocalPorts &ports)
{
    const auto inbounds = config.find("inbounds");
    if (inbounds == config.end() || !inbounds->is_array())
        return;
    const std::pair<std::string_view, quint16> moves[] = {
        {"socks-in", ports.socks}, {"http-in", ports.http}, {kApiTag, ports.api}};
    for (Json &inbound : *inbounds) {
        for (const auto &[tag, port] : moves) {
            if (inbound.is_object() && XrayConfig::hasText(inbound, "tag", tag))
                inbound["port"] = port;
        }
    }
}

void XrayDesktopConfig::bindDirect(Json &config, const QString &localAddress)
{
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array())
        return;
    for (Json &outbound : *outbounds) {
        if (outbound.is_object() && XrayConfig::hasText(outbound, "protocol", "freedom"))
            outbound["sendThrough"] = localAddress.toStdString();
    }
}

QString XrayDesktopConfig::applyLocalAccount(const QString &text, const LocalProxyAccount &account)
{
    Json config = XrayConfig::decode(text);
    applyLocalAccount(config, account);
    return XrayConfig::encode(config);
}

void XrayDesktopConfig::applyLocalAccount(Json &config, const LocalProxyAccount &account)
{
    const auto inbounds = config.find("inbounds");
    if (inbounds == config.end() || !inbounds->is_array())
        return;
    const Json accounts =
        Json::array({Json{{"user", account.user.toStdString()}, {"pass", account.password.toStdString()}}});
    for (Json &inbound : *inbounds) {
        if (!inbound.is_object())
            continue;
        const bool socks = XrayConfig::hasText(inbound, "tag", "socks-in");
        if (!socks && !XrayConfig::hasText(inbound, "tag", "http-in"))
            continue;
        Json &settings = inbound["settings"];
        if (!settings.is_object())
            settings = Json::object();
        if (socks)
            settings["auth"] = "password";
        settings["accounts"] = accounts;
    }
}

void XrayDesktopConfig::applyDesktopStages(Json &config, const LocalPorts &ports, const LocalProxyAccount &account)
{
    applyDesktopFakeDns(config);
    applyDesktopStats(config);
    applyLocalPorts(config, ports);
    applyLocalAccount(config, account);
}

Json XrayDesktopConfig::measureInbound(quint16 port, const LocalProxyAccount &account)
{
    Json inbound{{"tag", "socks-in"},
                 {"listen", "127.0.0.1"},
                 {"port", port},
                 {"protocol", "socks"},
                 {"settings", {{"udp", false}, {"auth", "noauth"}}}};
    Json config{{"inbounds", Json::array({std::move(inbound)})}};
    applyLocalAccount(config, account);
    return std::move(config["inbounds"][0]);
}

std::pair<qint64, qint64> XrayDesktopConfig::parseStatsTraffic(const QByteArray &output,
                                                               std::string_view skippedInbound)
{
    const QByteArray trimmed = output.trimmed();
    if (trimmed.isEmpty())
        return {0, 0};
    const Json document = Json::parse(trimmed.cbegin(), trimmed.cend(), nullptr, false);
    if (!document.is_object())
        return {0, 0};
    const auto stat = document.find("stat");
    if (stat == document.end() || !stat->is_array())
        return {0, 0};

    QList<std::pair<QByteArray, qint64>> counters;
    for (const Json &entry : *stat) {
        if (!entry.is_object())
            continue;
        const auto nameValue = entry.find("name");
        if (nameValue == entry.end() || !nameValue->is_string())
            continue;
        counters.append({QByteArray::fromStdString(nameValue->get_ref<const std::string &>()), counterValue(entry)});
    }
    return sumTraffic(counters, skippedInbound);
}

std::pair<qint64, qint64> XrayDesktopConfig::sumTraffic(const QList<std::pair<QByteArray, qint64>> &counters,
                                                        std::string_view skippedInbound)
{
    qint64 uplink = 0;
    qint64 downlink = 0;
    for (const auto &[nameBytes, value] : counters) {
        const std::string_view name(nameBytes.constData(), static_cast<std::size_t>(nameBytes.size()));
        if (name.substr(0, 10) != "inbound>>>")
            continue;
        if (!skippedInbound.empty() && name.substr(10, skippedInbound.size()) == skippedInbound
            && name.substr(10 + skippedInbound.size(), 3) == ">>>")
            continue;
        if (endsWith(name, ">>>uplink"))
            addSaturating(uplink, value);
        else if (endsWith(name, ">>>downlink"))
            addSaturating(downlink, value);
    }
    return {uplink, downlink};
}

} // namespace qrion
