#include "state/session_phase.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qrion;
using Phase = SessionPhase::Phase;
using Holder = SessionPhase::Holder;

namespace {

struct EngineCase {
    const char *name;
    Phase before;
    bool held;
    VpnStatus engine;
    Phase after;
};

void reach(SessionPhase &session, Phase phase, bool held)
{
    const SessionPhase::Turn turn = session.begin(phase, Holder::client);
    if (!held)
        session.release(turn);
}

} // namespace

// While work holds the session its own moves decide the phase: the engine's
// stops and restarts in between are its business, not a drop to show.
TEST(SessionPhase, EngineReportsCountOnlyWhileNobodyHoldsTheSession)
{
    const std::vector<EngineCase> cases = {
        {"a start by the engine itself", Phase::idle, false, VpnStatus::connecting, Phase::starting},
        {"a connected engine shows even mid-start", Phase::starting, true, VpnStatus::connected, Phase::connected},
        {"a candidate stopping mid-start", Phase::starting, true, VpnStatus::disconnected, Phase::starting},
        {"a restart with new settings", Phase::reapplying, true, VpnStatus::disconnected, Phase::reapplying},
        {"a failover between nodes", Phase::switching, true, VpnStatus::error, Phase::switching},
        {"a drop nobody asked for", Phase::connected, false, VpnStatus::disconnected, Phase::idle},
        {"a failed engine", Phase::starting, false, VpnStatus::error, Phase::failed},
        {"the stop after a shown failure", Phase::failed, false, VpnStatus::disconnecting, Phase::failed},
        {"the end of a shown failure's stop", Phase::failed, false, VpnStatus::disconnected, Phase::failed},
        {"a stop the engine finished", Phase::stopping, false, VpnStatus::disconnected, Phase::idle},
    };
    for (const EngineCase &c : cases) {
        SCOPED_TRACE(c.name);
        SessionPhase session;
        reach(session, c.before, c.held);
        session.follow(c.engine);
        EXPECT_EQ(session.phase(), c.after);
    }
}

TEST(SessionPhase, WhoeverTakesTheSessionEndsTheOlderTurn)
{
    SessionPhase session;
    const auto failover = session.begin(Phase::switching, Holder::client);
    EXPECT_FALSE(session.heldByUser()) << "the user may stop a failover";
    session.follow(VpnStatus::connected);
    EXPECT_TRUE(session.resume(failover));
    EXPECT_EQ(session.phase(), Phase::switching) << "the next attempt shows as switching again";

    const auto stop = session.begin(Phase::stopping, Holder::user);
    EXPECT_TRUE(session.heldByUser());
    EXPECT_FALSE(session.owns(failover));
    EXPECT_FALSE(session.move(failover, Phase::connected));
    session.finish(failover, Phase::failed);
    session.release(failover);
    EXPECT_EQ(session.phase(), Phase::stopping) << "a stale turn moves nothing";
    EXPECT_TRUE(session.held()) << "nor frees the session";

    session.finish(stop, Phase::idle);
    EXPECT_FALSE(session.held());
    EXPECT_EQ(session.status(), VpnStatus::disconnected);

    const auto start = session.begin(Phase::starting, Holder::user);
    session.interrupt();
    EXPECT_FALSE(session.owns(start)) << "shutting down ends every turn";
}

TEST(SessionPhase, AFailureYieldsOnlyToAStateTakenAnew)
{
    SessionPhase session;
    session.finish(session.begin(Phase::starting, Holder::user), Phase::failed);
    session.follow(VpnStatus::disconnected);
    EXPECT_EQ(session.status(), VpnStatus::error);
    session.adopt(VpnStatus::disconnected);
    EXPECT_EQ(session.status(), VpnStatus::disconnected) << "a retry reads the engine afresh";
}

TEST(SessionPhase, EveryPhaseHasItsShownStatusAndChangesAreAnnouncedOnce)
{
    const std::vector<std::pair<Phase, VpnStatus>> shown = {
        {Phase::idle, VpnStatus::disconnected},     {Phase::starting, VpnStatus::connecting},
        {Phase::connected, VpnStatus::connected},   {Phase::switching, VpnStatus::connecting},
        {Phase::reapplying, VpnStatus::connecting}, {Phase::stopping, VpnStatus::disconnecting},
        {Phase::failed, VpnStatus::error},
    };
    for (const auto &[phase, status] : shown)
        EXPECT_EQ(SessionPhase::statusOf(phase), status);

    SessionPhase session;
    QSignalSpy changes(&session, &SessionPhase::phaseChanged);
    const auto turn = session.begin(Phase::starting, Holder::user);
    session.move(turn, Phase::starting);
    session.follow(VpnStatus::connected);
    session.finish(turn, Phase::connected);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(1).at(0).value<Phase>(), Phase::starting) << "the signal names the phase left";
}
