#pragma once

#include "subscription/node_link.h"

#include <QDateTime>
#include <QList>

#include <algorithm>

#include <optional>

namespace qrion {

// What one subscription fetch yields.
struct SubResult {
    QList<NodeLink> links; // every link of a known kind, in subscription order
    std::optional<QDateTime> expiresAt;

    // Links that only join the balancer give no access on their own.
    bool isNotEmpty() const
    {
        return std::any_of(links.cbegin(), links.cend(), [](const NodeLink &link) { return link.standsAlone(); });
    }
};

} // namespace qrion
