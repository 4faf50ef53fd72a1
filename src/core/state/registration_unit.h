#pragma once

#include "util/signal_latch.h"

#include <exception>

namespace qrion {

// The outcome of one registration run, shared between the run and whoever
// waits for it with a limit: the run may outlive the wait.
struct RegistrationUnit {
    bool done = false;
    std::exception_ptr failure;
    SignalLatch finished;
};

} // namespace qrion
