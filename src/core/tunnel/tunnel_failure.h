#pragma once

#include <stdexcept>
#include <string>

namespace qrion {

// A start the engine (or a system setting it makes) refused for a reason the user is told: the kind says
// which, the message is the English detail for the log.
class TunnelFailure : public std::runtime_error {
public:
    enum class Kind {
        // Every local port the core could listen on is taken or reserved.
        noFreeLocalPorts,
        // The Windows Filtering Platform could not be opened or refused a
        // change of the kill switch or the leak guards; none of it holds.
        firewallRefused,
        // Start at log-on asked for a program in a folder that others than
        // administrators can change.
        unprotectedProgramFolder,
    };

    TunnelFailure(Kind kind, const std::string &detail) : std::runtime_error(detail), m_kind(kind) {}

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace qrion
