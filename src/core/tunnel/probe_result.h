#pragma once

#include "subscription/vless_link.h"

#include <chrono>
#include <optional>

namespace qrion {

// The connect time of one node; no latency when it did not answer.
struct ProbeResult {
    VlessLink link;
    std::optional<std::chrono::microseconds> latency;
};

} // namespace qrion
