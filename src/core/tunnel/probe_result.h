#pragma once

#include "subscription/node_link.h"

#include <chrono>
#include <optional>

namespace qrion {

// The connect time of one node; no latency when it did not answer.
struct ProbeResult {
    NodeLink link;
    std::optional<std::chrono::microseconds> latency;
};

} // namespace qrion
