#include "core_config/xray_config.h"

#include "core_config/node_outbound.h"
#include "subscription/link_uri.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace qrion {

using Json = nlohmann::ordered_json;

namespace {

const char *const kEchDns = "https://1.1.1.1/dns-query";

Json domainList(const QStringList &domains)
{
    Json list = Json::array();
    for (const QString &domain : domains)
        list.push_back(domain.toStdString());
    return list;
}

Json domainRule(const QStringList &domains, const std::string &outboundTag)
{
    return Json{{"type", "field"}, {"domain", domainList(domains)}, {"outboundTag", outboundTag}};
}

[[noreturn]] void failNotAnObject()
{
    throw std::invalid_argument("the core configuration must be a JSON object");
}

// Reads a configuration text but builds only its top-level "outbounds"
// member: the other nodes of a balanced configuration contribute nothing
// else, and skipping the rest keeps large node lists cheap. The result
// equals decoding the whole text and keeping that one member.
class OutboundsReader : public nlohmann::json_sax<Json> {
public:
    static Json read(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        OutboundsReader reader;
        if (!Json::sax_parse(utf8.cbegin(), utf8.cend(), &reader) || !reader.m_isObject)
            failNotAnObject();
        return std::move(reader.m_result);
    }

    bool null() override { return value(nullptr); }
    bool boolean(bool v) override { return value(v); }
    bool number_integer(number_integer_t v) override { return value(v); }
    bool number_unsigned(number_unsigned_t v) override { return value(v); }
    bool number_float(number_float_t v, const string_t &) override { return value(v); }
    bool string(string_t &v) override { return value(std::move(v)); }
    bool binary(binary_t &v) override { return value(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t &key) override
    {
        if (m_depth == 1) {
            m_capturing = key == "outbounds";
            if (m_capturing)
                m_slot = &m_result["outbounds"];
        } else if (m_capturing) {
            m_slot = &(*m_open.back())[key];
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    // Where the next captured value goes.
    Json *target()
    {
        if (!m_open.empty() && m_open.back()->is_array()) {
            m_open.back()->push_back(nullptr);
            return &m_open.back()->back();
        }
        return m_slot;
    }

    bool value(Json v)
    {
        if (m_capturing)
            *target() = std::move(v);
        return true;
    }

    bool open(Json container)
    {
        if (m_depth == 0)
            m_isObject = container.is_object();
        ++m_depth;
        if (m_capturing && m_depth > 1) {
            Json *slot = target();
            *slot = std::move(container);
            m_open.push_back(slot);
        }
        return true;
    }

    bool close()
    {
        --m_depth;
        if (m_capturing && !m_open.empty()) {
            m_open.pop_back();
            m_capturing = !m_open.empty();
        }
        return true;
    }

    Json m_result = Json::object();
    std::vector<Json *> m_open; // captured containers still open
    Json *m_slot = nullptr;     // member the next captured value fills
    int m_depth = 0;
    bool m_capturing = false;
    bool m_isObject = false;
};

} // namespace

Json XrayConfig::decode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    Json tree = Json::parse(utf8.cbegin(), utf8.cend(), nullptr, false);
    if (!tree.is_object())
        failNotAnObject();
    return tree;
}

QString XrayConfig::encode(const Json &config)
{
    return QString::fromStdString(config.dump());
}

bool XrayConfig::hasText(const Json &object, const char *key, std::string_view value)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string &>() == value;
}

bool XrayConfig::isOutbound(const Json &element, std::string_view protocol)
{
    return element.is_object() && hasText(element, "protocol", protocol);
}

Json *XrayConfig::firstOutbound(Json &config, std::string_view protocol)
{
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array())
        return nullptr;
    for (Json &element : *outbounds) {
        if (isOutbound(element, protocol))
            return &element;
    }
    return nullptr;
}

Json &XrayConfig::routingRules(Json &config)
{
    Json &routing = config["routing"];
    if (!routing.is_object())
        routing = Json{{"domainStrategy", "IPIfNonMatch"}};
    Json &rules = routing["rules"];
    if (!rules.is_array())
        rules = Json::array();
    return rules;
}

void XrayConfig::applyXhttp(Json &config, const LinkUri &uri)
{
    const std::string type = uri.queryParameter("type").value_or("tcp");
    if (type != "xhttp" && type != "splithttp")
        return;
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array())
        throw std::invalid_argument("the core configuration has no outbounds list");

    const auto nonEmpty = [&uri](const char *key) { return uri.nonEmptyQueryParameter(key); };
    Json settings = Json::object();
    if (const auto host = nonEmpty("host"))
        settings["host"] = *host;
    settings["path"] = nonEmpty("path").value_or("/");
    settings["mode"] = nonEmpty("mode").value_or("auto");

    for (Json &outbound : *outbounds) {
        if (!isOutbound(outbound, "vless"))
            continue;
        Json &stream = outbound["streamSettings"];
        if (!stream.is_object())
            stream = Json::object();
        stream["network"] = "xhttp";
        stream["xhttpSettings"] = settings;
    }
}

void XrayConfig::applyEch(Json &config)
{
    const auto outbounds = config.find("outbounds");
    if (outbounds == config.end() || !outbounds->is_array())
        return;
    for (Json &outbound : *outbounds) {
        if (!isOutbound(outbound, "vless"))
            continue;
        const auto stream = outbound.find("streamSettings");
        if (stream == outbound.end() || !stream->is_object() || !hasText(*stream, "security", "tls"))
            continue;
        Json &tls = (*stream)["tlsSettings"];
        if (!tls.is_object())
            tls = Json::object();
        const auto ech = tls.find("echConfigList");
        if (ech != tls.end() && ech->is_string() && !ech->get_ref<const std::string &>().empty())
            continue;
        const auto serverName = tls.find("serverName");
        const bool named = serverName != tls.end() && serverName->is_string()
            && !serverName->get_ref<const std::string &>().empty();
        tls["echConfigList"] = named ? serverName->get<std::string>() + "+" + kEchDns : std::string(kEchDns);
    }
}

void XrayConfig::applySniffing(Json &config)
{
    const auto inbounds = config.find("inbounds");
    if (inbounds == config.end() || !inbounds->is_array())
        return;
    for (Json &inbound : *inbounds) {
        if (inbound.is_object()) {
            inbound["sniffing"] = Json{{"enabled", true},
                                       {"destOverride", Json::array({"http", "tls", "quic"})},
                                       {"routeOnly", true}};
        }
    }
}

void XrayConfig::applyRuRouting(Json &config, const QStringList &domains)
{
    if (domains.isEmpty())
        return;
    std::string tag = "direct";
    if (Json *freedom = firstOutbound(config, "freedom")) {
        const auto current = freedom->find("tag");
        if (current != freedom->end() && current->is_string() && !current->get_ref<const std::string &>().empty())
            tag = current->get<std::string>();
        else
            (*freedom)["tag"] = tag;
    } else {
        Json &outbounds = config["outbounds"];
        if (outbounds.is_null())
            outbounds = Json::array();
        if (!outbounds.is_array())
            throw std::invalid_argument("the core configuration has no outbounds list");
        outbounds.push_back(Json{{"protocol", "freedom"}, {"tag", tag}});
    }
    Json &rules = routingRules(config);
    rules.insert(rules.begin(), domainRule(domains, tag));
}

QString XrayConfig::build(const QString &base, const QString &link, bool ruRouting, const QStringList &domains)
{
    Json config = decode(base);
    build(config, LinkUri::parse(link.toStdString()), ruRouting, domains);
    return encode(config);
}

void XrayConfig::build(Json &config, const LinkUri &link, bool ruRouting, const QStringList &domains)
{
    applyXhttp(config, link);
    applyEch(config);
    if (ruRouting) {
        applySniffing(config);
        applyRuRouting(config, domains);
    }
}

QString XrayConfig::buildBalanced(const QList<BalancedNode> &nodes, const QStringList &domains, bool ruRouting,
                                  const QList<NodeLink> &joining)
{
    std::vector<BalancedNodeTree> trees;
    trees.reserve(static_cast<std::size_t>(nodes.size()));
    for (const BalancedNode &node : nodes) {
        // Only the first node's tree is kept whole.
        trees.push_back({trees.empty() ? decode(node.config) : OutboundsReader::read(node.config),
                         LinkUri::parse(node.uri.toStdString())});
    }
    return encode(buildBalancedTree(std::move(trees), domains, ruRouting, joining));
}

Json XrayConfig::buildBalancedTree(std::vector<BalancedNodeTree> nodes, const QStringList &domains, bool ruRouting,
                                   const QList<NodeLink> &joining)
{
    if (nodes.empty())
        throw std::invalid_argument("buildBalanced needs at least one node");

    Json proxies = Json::array();
    const auto nextTag = [&proxies] { return "proxy-" + std::to_string(proxies.size()); };
    // The VLESS outbound leaves each tree; the first tree keeps its direct
    // and blackhole outbounds, which is all it gives of its own.
    for (BalancedNodeTree &node : nodes) {
        applyXhttp(node.config, node.link);
        if (Json *vless = firstOutbound(node.config, "vless")) {
            (*vless)["tag"] = nextTag();
            proxies.push_back(std::move(*vless));
        }
    }
    // A link that cannot be used takes no number.
    for (const NodeLink &link : joining) {
        if (std::optional<Json> outbound = NodeOutbound::of(link)) {
            (*outbound)["tag"] = nextTag();
            proxies.push_back(std::move(*outbound));
        }
    }
    if (proxies.empty())
        throw std::invalid_argument("no node gives a proxy outbound");

    Json config = std::move(nodes.front().config);
    const Json *freedom = firstOutbound(config, "freedom");
    Json direct = freedom ? *freedom : Json{{"tag", "direct"}, {"protocol", "freedom"}};
    direct["tag"] = "direct";
    const Json *blackholeFound = firstOutbound(config, "blackhole");
    Json blackhole = blackholeFound ? *blackholeFound : Json{{"tag", "blackhole"}, {"protocol", "blackhole"}};
    blackhole["tag"] = "blackhole";
    proxies.push_back(std::move(direct));
    proxies.push_back(std::move(blackhole));
    config["outbounds"] = std::move(proxies);

    applyEch(config);

    config["observatory"] = Json{{"subjectSelector", Json::array({"proxy-"})},
                                 {"probeURL", AppConfig::instance().connectivityCheckUrl.toStdString()},
                                 {"probeInterval", "10s"},
                                 {"enableConcurrency", true}};

    Json rules = Json::array();
    if (ruRouting && !domains.isEmpty()) {
        applySniffing(config);
        rules.push_back(domainRule(domains, "direct"));
    }
    rules.push_back(Json{{"type", "field"}, {"network", "tcp,udp"}, {"balancerTag", "proxy"}});
    Json balancer{{"tag", "proxy"},
                  {"selector", Json::array({"proxy-"})},
                  {"fallbackTag", "proxy-0"},
                  {"strategy", Json{{"type", "leastPing"}}}};
    config["routing"] = Json{{"domainStrategy", "IPIfNonMatch"},
                             {"rules", std::move(rules)},
                             {"balancers", Json::array({std::move(balancer)})}};
    return config;
}

} // namespace qrion
