#pragma once

#include "subscription/link_uri.h"

#include <nlohmann/json.hpp>

namespace qrion {

// A BalancedNode already read: its single-node configuration as a tree (only
// its "outbounds" are used, except for the first node, whose tree becomes
// the result) and its link, parsed once.
struct BalancedNodeTree {
    nlohmann::ordered_json config;
    LinkUri link;
};

} // namespace qrion
