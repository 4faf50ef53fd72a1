#pragma once

#include "tunnel/vpn_status.h"

#include <QObject>

namespace qrion {

// Where the connection stands, as one value with one writer: the
// ConnectionSession's. Its work that drives the connection (a connect, a
// stop, a failover, a re-apply) takes the phase with begin() and gets a
// turn; it moves the phase only while that turn is current, so whoever
// takes it next (the user's stop, say) silently ends the older work's say
// over it. While nobody holds it the phase follows the engine's own
// reports. The shown status and the "busy" guard derive from it. Which
// event leads where: docs/connection-phases.md.
class SessionPhase : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)

public:
    enum class Phase {
        // Nothing runs.
        idle,
        // A start runs: permission, the engine's start, its confirmation.
        starting,
        // The engine carries traffic.
        connected,
        // The client replaces a failed node, or retries after every node failed.
        switching,
        // The running tunnel restarts with changed settings.
        reapplying,
        // A stop runs: the user's, or one the client decided.
        stopping,
        // The last start or connection failed; the problem is shown.
        failed,
    };
    Q_ENUM(Phase)

    // Whose the work holding the session is: while the user's runs, the
    // user's own connect and stop wait for it ("busy").
    enum class Holder {
        user,
        client
    };

    using Turn = quint64;

    explicit SessionPhase(QObject *parent = nullptr);

    Phase phase() const { return m_phase; }
    VpnStatus status() const { return statusOf(m_phase); }
    bool held() const { return m_held; }
    // The user's own work holds the session.
    bool heldByUser() const { return m_held && m_holder == Holder::user; }
    bool owns(Turn turn) const { return m_held && turn == m_turn; }

    Turn begin(Phase phase, Holder holder);
    // The holder moves the phase; false once its turn is over.
    bool move(Turn turn, Phase phase);
    // Back to the phase the turn began with, as a new attempt starts.
    bool resume(Turn turn) { return move(turn, m_begun); }
    // The holder's last move: the session is free again.
    void finish(Turn turn, Phase phase);
    // Frees the session without moving it.
    void release(Turn turn);
    // Whoever held the session loses it; the phase stays.
    void interrupt();
    // An engine report. A connected engine is shown connected whoever holds
    // the session; anything else counts only while nobody does, and a
    // shown failure stays through the stop that follows it.
    void follow(VpnStatus engine);
    // Takes the engine's state as it is now, failure or not.
    void adopt(VpnStatus engine);
    // While nobody holds the session: stands at `phase` (a stop left the
    // kill switch's block in force, so it is no plain idle).
    void settle(Phase phase);

    static VpnStatus statusOf(Phase phase);

Q_SIGNALS:
    void phaseChanged(qrion::SessionPhase::Phase previous);

private:
    static Phase phaseOf(VpnStatus engine);
    void setPhase(Phase phase);

    Phase m_phase = Phase::idle;
    Phase m_begun = Phase::idle;
    Turn m_turn = 0;
    bool m_held = false;
    Holder m_holder = Holder::client;
};

} // namespace qrion
