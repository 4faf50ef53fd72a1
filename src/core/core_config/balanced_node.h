#pragma once

#include <QString>

namespace qrion {

// One node of a balanced core configuration: its single-node configuration
// text (from XrayDesktopConfig::nodeConfig) and its link text.
struct BalancedNode {
    QString config;
    QString uri;
};

} // namespace qrion
