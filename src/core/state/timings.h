#pragma once

#include <chrono>

namespace qrion {

// Every duration of the connection logic, with the product's values. Tests
// pass short ones instead of waiting for real seconds.
struct Timings {
    std::chrono::milliseconds confirmation{15'000};
    std::chrono::milliseconds confirmationRepeat{1'000};
    std::chrono::milliseconds permissionRetryPause{400};
    int permissionRequests = 3;
    std::chrono::milliseconds startupPoll{100};
    int startupPolls = 50;
    std::chrono::milliseconds stableConnection{30'000};
    std::chrono::milliseconds failoverPause{2'000};
    int failoverAttempts = 6;
    std::chrono::milliseconds exitFirstCheck{12'000};
    std::chrono::milliseconds exitCheckPeriod{25'000};
    std::chrono::milliseconds telemetryInterval{20 * 60'000};
    std::chrono::milliseconds registration{12'000};
    // Health of a connected tunnel: a check about this often (±30 %), a
    // check and the larger probe when traffic still goes out `healthStall`
    // after anything last came back, and a drop after `healthFailures`
    // failed checks in a row, `healthRetryPause` apart, when the node does
    // not answer either.
    std::chrono::milliseconds healthPeriod{30'000};
    std::chrono::milliseconds healthStall{5'000};
    std::chrono::milliseconds healthRetryPause{1'000};
    int healthFailures = 3;
    // Network changes come in bursts; the look at the routes waits for quiet.
    std::chrono::milliseconds networkSettle{1'000};
    // After a wake from sleep the look waits for the network-change event,
    // at most this long; for `wakeGrace` after the wake, checks that find
    // no node answering at all blame the network that is not back yet, not
    // the node.
    std::chrono::milliseconds resumeSettle{5'000};
    std::chrono::milliseconds wakeGrace{60'000};
    // When every node failed, the client keeps trying: the first pause,
    // doubling up to the longest, each moved by up to 20 % either way.
    std::chrono::milliseconds retryPauseFirst{5'000};
    std::chrono::milliseconds retryPauseMax{60'000};
};

} // namespace qrion
