#pragma once

#include "subscription/vless_link.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

namespace qrion {

// What one subscription fetch yields.
struct SubResult {
    QList<VlessLink> links; // in subscription order
    QStringList ssLinks;    // Shadowsocks lines, trimmed, in order
    std::optional<QDateTime> expiresAt;

    // Shadowsocks lines alone give no access: only VLESS links count.
    bool isNotEmpty() const { return !links.isEmpty(); }
};

} // namespace qrion
