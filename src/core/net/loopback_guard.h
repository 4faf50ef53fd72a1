#pragma once

#include <QString>

namespace qrion {

// Test builds (the CMake option QRION_LOOPBACK_ONLY) end the process, naming
// the address and the caller, when anything is about to open a connection
// beyond this machine: a test must never send a packet out, and a silent
// fallback to a public service would only show as a slow or flaky test.
// Other builds let every address through.
class LoopbackGuard {
public:
    // `host` is an address or a name; of names only "localhost" stays here.
    // `caller` names who connects, for the message.
    static void check(const QString &host, quint16 port, const char *caller);
};

} // namespace qrion
