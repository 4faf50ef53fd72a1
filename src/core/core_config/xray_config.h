#pragma once

#include "config/app_config.h"
#include "core_config/balanced_node.h"
#include "core_config/balanced_node_tree.h"
#include "subscription/link_uri.h"
#include "subscription/node_link.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace qrion {

// Configuration of the proxy core shared by every platform: outbound
// touch-ups and the assembly of single-node and balanced configurations.
// Pure functions; configuration texts are compact JSON whose objects keep
// their keys in insertion order (replacing a key keeps its place).
// The builders come in two forms: on a tree, which the engine chains and
// encodes once, and on texts, which decode, run the tree form and encode.
// Failures are std::invalid_argument with an English message; a link the URI
// reader rejects raises LinkUriError (an std::invalid_argument).
class XrayConfig {
public:
    XrayConfig() = delete;

    // For an "xhttp" or "splithttp" link, gives every VLESS outbound the
    // link's xhttp settings; otherwise leaves `config` alone.
    static void applyXhttp(nlohmann::ordered_json &config, const LinkUri &link);
    // Switches Encrypted Client Hello on for every TLS VLESS outbound.
    static void applyEch(nlohmann::ordered_json &config);

    // The single-node configuration from the base text of `nodeConfig`.
    static QString build(const QString &base, const QString &link, bool ruRouting,
                         const QStringList &domains = AppConfig::instance().ruDirectDomains);
    // The same on the base tree, in place.
    static void build(nlohmann::ordered_json &config, const LinkUri &link, bool ruRouting, const QStringList &domains);
    // Every node behind the least-ping balancer, with the observatory
    // probing the connectivity-check URL of AppConfig. The VLESS outbound of
    // each node's configuration comes first, then the outbound of each link
    // in `joining`, those that cannot be used left out.
    static QString buildBalanced(const QList<BalancedNode> &nodes, const QStringList &domains,
                                 bool ruRouting, const QList<NodeLink> &joining);
    // The same on trees; the result is built from the first node's tree.
    static nlohmann::ordered_json buildBalancedTree(std::vector<BalancedNodeTree> nodes, const QStringList &domains,
                                                    bool ruRouting, const QList<NodeLink> &joining);

    static void applySniffing(nlohmann::ordered_json &config);
    static void applyRuRouting(nlohmann::ordered_json &config, const QStringList &domains);

private:
    friend class XrayDesktopConfig;

    // The first outbound object with this "protocol", by reference; null
    // when there is none.
    static nlohmann::ordered_json *firstOutbound(nlohmann::ordered_json &config, std::string_view protocol);
    // Whether `object` has the text `value` under `key`.
    static bool hasText(const nlohmann::ordered_json &object, const char *key, std::string_view value);
    static bool isOutbound(const nlohmann::ordered_json &element, std::string_view protocol);
    // The "rules" list of "routing", each made when missing.
    static nlohmann::ordered_json &routingRules(nlohmann::ordered_json &config);
    // Decodes a configuration text that must hold a JSON object.
    static nlohmann::ordered_json decode(const QString &text);
    static QString encode(const nlohmann::ordered_json &config);
};

} // namespace qrion
