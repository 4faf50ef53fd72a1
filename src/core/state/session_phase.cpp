#include "state/session_phase.h"

#include "util/log_categories.h"

#include <QMetaEnum>

namespace qrion {

SessionPhase::SessionPhase(QObject *parent) : QObject(parent) {}

SessionPhase::Turn SessionPhase::begin(Phase phase, Holder holder)
{
    ++m_turn;
    m_held = true;
    m_holder = holder;
    m_begun = phase;
    setPhase(phase);
    return m_turn;
}

bool SessionPhase::move(Turn turn, Phase phase)
{
    if (!owns(turn))
        return false;
    setPhase(phase);
    return true;
}

void SessionPhase::finish(Turn turn, Phase phase)
{
    if (!owns(turn))
        return;
    m_held = false;
    setPhase(phase);
}

void SessionPhase::release(Turn turn)
{
    if (owns(turn))
        m_held = false;
}

void SessionPhase::interrupt()
{
    ++m_turn;
    m_held = false;
}

void SessionPhase::follow(VpnStatus engine)
{
    if (engine == VpnStatus::connected) {
        setPhase(Phase::connected);
        return;
    }
    if (m_held)
        return;
    const bool stopAfterFailure =
        m_phase == Phase::failed && (engine == VpnStatus::disconnecting || engine == VpnStatus::disconnected);
    if (!stopAfterFailure)
        setPhase(phaseOf(engine));
}

void SessionPhase::adopt(VpnStatus engine)
{
    interrupt();
    setPhase(phaseOf(engine));
}

void SessionPhase::settle(Phase phase)
{
    if (!m_held)
        setPhase(phase);
}

VpnStatus SessionPhase::statusOf(Phase phase)
{
    switch (phase) {
    case Phase::idle:
        return VpnStatus::disconnected;
    case Phase::starting:
    case Phase::switching:
    case Phase::reapplying:
        return VpnStatus::connecting;
    case Phase::connected:
        return VpnStatus::connected;
    case Phase::stopping:
        return VpnStatus::disconnecting;
    case Phase::failed:
        return VpnStatus::error;
    }
    return VpnStatus::disconnected;
}

SessionPhase::Phase SessionPhase::phaseOf(VpnStatus engine)
{
    switch (engine) {
    case VpnStatus::disconnected:
        return Phase::idle;
    case VpnStatus::connecting:
        return Phase::starting;
    case VpnStatus::connected:
        return Phase::connected;
    case VpnStatus::disconnecting:
        return Phase::stopping;
    case VpnStatus::error:
        return Phase::failed;
    }
    return Phase::idle;
}

void SessionPhase::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    const Phase previous = std::exchange(m_phase, phase);
    // Support reads the shown status first; the phase says what runs.
    qCInfo(lcController).noquote() << "status:" << QMetaEnum::fromType<VpnStatus>().valueToKey(int(status()))
                                   << "phase:" << QMetaEnum::fromType<Phase>().valueToKey(int(phase));
    Q_EMIT phaseChanged(previous);
}

} // namespace qrion
