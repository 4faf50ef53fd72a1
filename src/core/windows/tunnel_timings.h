#pragma once

#include <chrono>

namespace qrion {

// Every fixed wait of the tunnel engine, with the product's values. Tests
// pass short ones instead of waiting for real seconds.
struct TunnelTimings {
    // A core still running after this long has started.
    std::chrono::milliseconds coreStartCheck{400};
    // How long a core or bridge that was asked to end may take.
    std::chrono::milliseconds stopLimit{3'000};
    std::chrono::milliseconds adapterWait{15'000};
    std::chrono::milliseconds adapterPoll{250};
    std::chrono::milliseconds statsPeriod{1'000};
    std::chrono::milliseconds statsQueryLimit{2'000};
    // While only the freeze watch wants the counters (no window shows the
    // speeds): two samples span the stall it waits for, and a hidden client
    // wakes for it no more than it must.
    std::chrono::milliseconds healthStatsPeriod{5'000};
    // Latency measurement: the temporary core's port, then the probe.
    std::chrono::milliseconds portWait{3'000};
    std::chrono::milliseconds portAttempt{300};
    std::chrono::milliseconds portPause{100};
    std::chrono::milliseconds probeLimit{8'000};
    // One health check through the running core's SOCKS port.
    std::chrono::milliseconds healthCheckLimit{5'000};
    // The larger download through it, when the traffic looks stalled.
    std::chrono::milliseconds throughputProbeLimit{10'000};
    // A Windows tool that has not finished by then counts as failed.
    std::chrono::milliseconds toolLimit{60'000};
};

} // namespace qrion
