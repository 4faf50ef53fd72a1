#pragma once

#include <QCoroTask>

#include <chrono>

namespace qrion {

// Waits at least `duration`. Qt's default coarse timers may fire up to 5%
// early, which would cut the retry and failover pauses short.
QCoro::Task<> pauseFor(std::chrono::milliseconds duration);

} // namespace qrion
