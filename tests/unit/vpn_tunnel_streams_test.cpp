/*
 * Pins how a tunnel's status and statistics reach listeners through the Qt event loop. A report
 * changes the current status at once, but delivery waits until events are processed, so checks are
 * placed deliberately before or after processEvents.
 */
#include "fake_tunnel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace qrion;
using qrion::testing::FakeTunnel;

TEST(VpnTunnelStreams, EventsArriveQueuedInOrderAndOnlyForCurrentListeners)
{
    FakeTunnel tunnel;
    QObject context;
    std::vector<VpnStatus> early;
    std::vector<VpnStatus> late;
    std::vector<VpnStats> stats;
    tunnel.onStatus(&context, [&](VpnStatus s) { early.push_back(s); });
    tunnel.onStats(&context, [&](const VpnStats &s) { stats.push_back(s); });

    tunnel.report(VpnStatus::connecting);
    tunnel.report(VpnStatus::connected);
    tunnel.report(VpnStats(10, 20, "00:00:01"));
    EXPECT_TRUE(early.empty()) << "never delivered inside the reporting call";
    EXPECT_EQ(tunnel.currentStatus(), VpnStatus::connected);

    // Added after three reports are queued but before the loop runs, so the next pass shows that
    // the recipients are fixed when an event is reported, not when it is delivered.
    tunnel.onStatus(&context, [&](VpnStatus s) { late.push_back(s); });
    QCoreApplication::processEvents();
    EXPECT_EQ(early, (std::vector<VpnStatus>{VpnStatus::connecting, VpnStatus::connected}));
    EXPECT_TRUE(late.empty()) << "a later listener gets no earlier events";
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0], VpnStats(10, 20, "00:00:01"));

    tunnel.report(VpnStatus::disconnecting);
    QCoreApplication::processEvents();
    EXPECT_EQ(late, std::vector<VpnStatus>{VpnStatus::disconnecting});
}

TEST(VpnTunnelStreams, StatusOrderAndZeroStats)
{
    EXPECT_EQ(int(VpnStatus::disconnected), 0);
    EXPECT_EQ(int(VpnStatus::connecting), 1);
    EXPECT_EQ(int(VpnStatus::connected), 2);
    EXPECT_EQ(int(VpnStatus::disconnecting), 3);
    EXPECT_EQ(int(VpnStatus::error), 4);
    // Comparing addresses shows that zero() hands out a reference to one shared object, not a
    // fresh value per call.
    EXPECT_EQ(&VpnStats::zero(), &VpnStats::zero());
    EXPECT_EQ(VpnStats::zero(), VpnStats(0, 0, "00:00:00"));
    EXPECT_EQ(VpnStats(), VpnStats::zero());
    EXPECT_EQ(FakeTunnel().currentStatus(), VpnStatus::disconnected);
}
