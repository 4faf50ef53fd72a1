#pragma once

#include "subscription/node_link.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace qrion {

// The core's outbound for a node link, whatever its kind: the one place
// that knows how each kind of link becomes a proxy. The builders of single
// and balanced configurations take their node outbounds from here.
class NodeOutbound {
public:
    NodeOutbound() = delete;

    // The outbound of `link`, or nothing when it cannot be used. A VLESS
    // link gives its outbound tagged "proxy", the single node's tag, and
    // raises LinkUriError when the URI reader rejects it; a Shadowsocks link
    // gives one without a tag, or nothing when its server or credentials
    // cannot be read; a link of no known kind gives nothing.
    static std::optional<nlohmann::ordered_json> of(const NodeLink &link);
};

} // namespace qrion
