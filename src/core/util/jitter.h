#pragma once

#include <chrono>

namespace qrion {

// `duration` moved at random by up to `percent` % either way: repeated
// waits that form no fixed pattern, and clients that do not act in step.
std::chrono::milliseconds jittered(std::chrono::milliseconds duration, int percent);

} // namespace qrion
