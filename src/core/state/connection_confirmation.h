#pragma once

#include "util/signal_latch.h"
#include "tunnel/vpn_tunnel.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <optional>

namespace qrion {

// Waits for the engine to confirm one start. Connected gives yes at any
// time; disconnected or error give no, but only once the start call has
// returned (`markStarted`), so the stop of a previous core does not count;
// the first answer wins. Listens from construction to destruction.
class ConnectionConfirmation : public QObject {
    Q_OBJECT
public:
    explicit ConnectionConfirmation(VpnTunnel &tunnel);

    void markStarted() { m_started = true; }
    // The answer, or false when none came within `limit`.
    QCoro::Task<bool> result(std::chrono::milliseconds limit);

private:
    void onStatus(VpnStatus status);

    bool m_started = false;
    std::optional<bool> m_answer;
    SignalLatch m_answered;
};

} // namespace qrion
