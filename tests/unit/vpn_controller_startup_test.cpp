/*
 * Checks how the controller loads its stored state and how it tells listeners about changes, with
 * storage held in memory and a fake tunnel. A test fills the storage first, lets init() read it,
 * and then reports statuses and samples through the tunnel. Signals are counted by spies made at
 * the point from which they matter, and the event loop is run after the reports so that pending
 * notifications arrive before the count.
 */
#include "controller_harness.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

using namespace qrion;
using qrion::testing::FakeTunnel;
using qrion::testing::runTask;

namespace {

class ControllerStartup : public ::testing::Test {
protected:
    // Must stay the first member: the three below are taken from it while the fixture is being
    // built.
    qrion::testing::ControllerHarness harness;
    std::shared_ptr<MemoryStorage> &storage = harness.storage;
    FakeTunnel *tunnel = harness.tunnel;
    VpnController &controller = *harness.controller;
};

} // namespace

TEST_F(ControllerStartup, InitialValues)
{
    // Nothing has been loaded yet, so these are the values a window would see before init().
    EXPECT_TRUE(controller.loading());
    // True until the storage has been read; only then does a first run turn it to false, as the
    // next test shows.
    EXPECT_TRUE(controller.onboardingSeen());
    EXPECT_TRUE(controller.session()->autoFailover());
    EXPECT_EQ(controller.session()->status(), VpnStatus::disconnected);
    EXPECT_EQ(controller.session()->stats(), VpnStats::zero());
    EXPECT_FALSE(controller.session()->busy());
    EXPECT_FALSE(controller.error().has_value());
    EXPECT_FALSE(controller.subscriptionActive());
}

TEST_F(ControllerStartup, FirstRunShowsThePromoWithoutRegistering)
{
    QSignalSpy changed(&controller, &VpnController::changed);
    runTask(controller.init());
    EXPECT_FALSE(controller.loading());
    EXPECT_FALSE(controller.onboardingSeen());
    EXPECT_FALSE(controller.error().has_value()) << "nothing was attempted";
    // Registering would have left a token in the storage.
    EXPECT_FALSE(storage->values.contains("account_token"));
    EXPECT_EQ(changed.count(), 1) << "one notification, once the stored state is in place";
}

TEST_F(ControllerStartup, StoredTokenLoadsTheCacheAndEndsLoading)
{
    storage->values = {{"account_token", "tok"},
                       {"onboarding_seen", "1"},
                       {"auto_failover", ""},
                       {"cached_links", "vless://a@h:1#A"},
                       {"cached_expiry", "1767225600000"}};
    // Reported before init(), so the controller can't rely on a later change to learn of it and
    // has to ask for the current status while loading.
    tunnel->report(VpnStatus::connected);
    runTask(controller.init());
    EXPECT_FALSE(controller.loading());
    EXPECT_TRUE(controller.onboardingSeen());
    EXPECT_FALSE(controller.session()->autoFailover()) << "an empty stored value means off";
    EXPECT_EQ(controller.session()->status(), VpnStatus::connected) << "status read from the engine";
    ASSERT_TRUE(controller.expiresAt().has_value());
    // The stored text is milliseconds since the epoch and must come back as the same number, with
    // no shift by time zone or unit.
    EXPECT_EQ(controller.expiresAt()->toMSecsSinceEpoch(), 1767225600000);
}

TEST_F(ControllerStartup, UnreadableSettingsEndLoadingWithTheReason)
{
    // The storage fails with this error when it is used. The path it carries is where the damaged
    // file was kept, and the message must pass it on to the user.
    storage->failWith = StorageError(StorageError::Kind::corrupt, "/data/settings.dat.unreadable-1", "corrupt");
    runTask(controller.init());
    // A failed load must end the loading state too, or the splash would stay and hide the reason.
    EXPECT_FALSE(controller.loading());
    EXPECT_EQ(controller.error(), QString("Файл настроек повреждён, он сохранён как /data/settings.dat.unreadable-1"));
}

TEST_F(ControllerStartup, RetryReloadsButSubscribesOnce)
{
    storage->values = {{"account_token", "tok"}, {"onboarding_seen", "1"}};
    runTask(controller.init());
    std::vector<bool> loadingSeen;
    // The connection is kept so it can be cut after the reload; the report further down would
    // otherwise add a third entry.
    auto watch =
        QObject::connect(&controller, &VpnController::changed, [&] { loadingSeen.push_back(controller.loading()); });
    runTask(controller.retry());
    QObject::disconnect(watch);
    EXPECT_EQ(loadingSeen, (std::vector<bool>{true, false})) << "the splash, then the reloaded state";

    QSignalSpy changed(&controller, &VpnController::changed);
    // Had the reload subscribed to the tunnel a second time, this one report would be counted
    // twice.
    tunnel->report(VpnStatus::connecting);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1) << "one listener, one notification";
}

TEST_F(ControllerStartup, StatusAndStatsListeners)
{
    runTask(controller.init());
    QSignalSpy changed(&controller, &VpnController::changed);

    tunnel->report(VpnStatus::connecting);
    // A sample that arrives before the connection stands is kept but not announced, so the count
    // below stays at one.
    tunnel->report(VpnStats(5, 6, "00:00:01"));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.session()->stats(), VpnStats(5, 6, "00:00:01")) << "stored while connecting";
    EXPECT_EQ(changed.count(), 1) << "only the status notified";

    tunnel->report(VpnStatus::connected);
    tunnel->report(VpnStats(7, 8, "00:00:02"));
    QCoreApplication::processEvents();
    // One from connecting, one from connected, and one from the sample, which is announced now
    // that the connection stands.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(controller.session()->status(), VpnStatus::connected);

    tunnel->report(VpnStatus::disconnected);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.session()->stats(), VpnStats::zero());
    EXPECT_EQ(controller.session()->status(), VpnStatus::disconnected);

    tunnel->report(VpnStatus::error);
    // A sample after the error leaves numbers behind; the disconnection that follows has to clear
    // them as it does after a working connection.
    tunnel->report(VpnStats(1, 1, "00:00:03"));
    tunnel->report(VpnStatus::disconnected);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.session()->stats(), VpnStats::zero()) << "also after a failed attempt";
}

TEST_F(ControllerStartup, AcceptingThePromoShowsTheSplashWhileRegistering)
{
    // With empty storage this ends on the promo, with loading already false. The splash seen below
    // therefore comes from accepting it.
    runTask(controller.init());
    std::vector<bool> loadingSeen;
    // Declared after what it fills: gone first, so later notifications reach nothing.
    QObject watching;
    QObject::connect(&controller, &VpnController::changed, &watching,
                     [&] { loadingSeen.push_back(controller.loading()); });
    runTask(controller.markOnboardingSeen());
    EXPECT_TRUE(controller.onboardingSeen());
    EXPECT_EQ(storage->values.value("onboarding_seen"), "1");
    // Exactly two notifications: loading goes on when the promo is accepted and off when the work
    // is done. How the registration itself ended is not checked here.
    EXPECT_EQ(loadingSeen, (std::vector<bool>{true, false}));
}

// Each property announces itself only when its value changed; a stats tick
// reaches nothing but what shows the statistics.
TEST_F(ControllerStartup, PropertySignalsOnlyOnRealChange)
{
    runTask(controller.init());
    // The spies are made after init(), so signals from the loading itself do not enter the counts.
    QSignalSpy status(controller.session(), &ConnectionSession::statusChanged);
    QSignalSpy stats(controller.session(), &ConnectionSession::statsChanged);
    QSignalSpy busy(controller.session(), &ConnectionSession::busyChanged);
    QSignalSpy links(&controller, &VpnController::linksChanged);
    QSignalSpy error(&controller, &VpnController::errorChanged);
    QSignalSpy changed(&controller, &VpnController::changed);

    tunnel->report(VpnStatus::connected);
    QCoreApplication::processEvents();
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(stats.count(), 0);

    tunnel->report(VpnStats(1, 2, "00:00:01"));
    // Equal to the sample before it, so the property signal must skip it while the general one
    // does not.
    tunnel->report(VpnStats(1, 2, "00:00:01"));
    tunnel->report(VpnStats(3, 4, "00:00:02"));
    QCoreApplication::processEvents();
    EXPECT_EQ(stats.count(), 2) << "the repeated sample changed nothing";
    // One status and three samples, the repeated one included.
    EXPECT_EQ(changed.count(), 4) << "C++ listeners still hear every notification";
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(links.count(), 0);
    EXPECT_EQ(error.count(), 0);

    tunnel->report(VpnStatus::disconnected);
    QCoreApplication::processEvents();
    EXPECT_EQ(status.count(), 2);
    // The two different samples gave two signals; going from the last of them back to zero is the
    // third.
    EXPECT_EQ(stats.count(), 3) << "reset to zero with the disconnection";
    EXPECT_EQ(controller.session()->stats(), VpnStats::zero());
}

TEST_F(ControllerStartup, LoadedNodesReachTheLocationModel)
{
    // One link per line, with the node's display name after the "#": a flag, then the country.
    storage->values = {{"account_token", "tok"},
                       {"onboarding_seen", "1"},
                       {"cached_links", "vless://a@h:1#🇩🇪 Germany\nvless://b@h:2#🇳🇱 Netherlands"}};
    QSignalSpy links(&controller, &VpnController::linksChanged);
    runTask(controller.init());
    // Both nodes arrive in one load and are announced together, not one by one.
    EXPECT_EQ(links.count(), 1);
    const LocationModel &model = *controller.locationModel();
    // Stops the test here if rows are missing, since the lines below read rows 0 to 2.
    ASSERT_EQ(model.rowCount(), 3) << "automatic row and two countries";
    EXPECT_TRUE(model.index(0).data(LocationModel::AutomaticRole).toBool());
    // The flag is split from the name for the title, while the link in the next row's check keeps
    // it unchanged.
    EXPECT_EQ(model.index(1).data(LocationModel::TitleRole).toString(), "Germany");
    EXPECT_EQ(model.index(2).data(LocationModel::UriRole).toString(), "vless://b@h:2#🇳🇱 Netherlands");
}
