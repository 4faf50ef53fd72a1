/*
 * Drives a real controller over a fake tunnel and checks which connection events become desktop
 * notices. Each test seeds settings, starts the controller, then reports tunnel states by hand and
 * reads what the recording notifier kept. For connection events the tests never call the
 * dispatcher, which reacts to the controller by itself, so most checks wait on the event loop
 * instead of comparing at once.
 */
#include "controller_harness.h"
#include "recording_notifier.h"
#include "run_task.h"
#include "state/notice_dispatcher.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace qrion;
using qrion::testing::ControllerHarness;
using qrion::testing::RecordingNotifier;
using qrion::testing::runTask;

namespace {

const QString nodeA = "vless://11111111-1111-1111-1111-111111111111@127.0.0.1:9?security=none#A";
const QString nodeB = "vless://22222222-2222-2222-2222-222222222222@127.0.0.2:9?security=none#B";

class Notices : public ::testing::Test {
protected:
    void start(QHash<QString, QString> settings)
    {
        settings.insert("account_token", "tok");
        harness.seed(settings);
        harness.start();
    }

    // The order of these fields matters: the dispatcher is built last from the controller, the
    // notifier and the focus flag, and is destroyed first, before anything it refers to.
    ControllerHarness harness;
    VpnController &controller = *harness.controller;
    RecordingNotifier notifier;
    bool windowFocused = false;
    // The callback reads the flag when it is called, so a test can change the focus after the
    // dispatcher exists.
    NoticeDispatcher dispatcher{controller, notifier, [this] { return windowFocused; }};
};

} // namespace

TEST_F(Notices, ADropWithoutFailoverIsReported)
{
    // A second node is on offer, so it is the switched-off setting, not a lack of nodes, that
    // rules out failover here.
    start({{"auto_failover", "0"}, {"cached_links", nodeA + "\n" + nodeB}});
    runTask(controller.session()->connect());
    harness.tunnel->report(VpnStatus::disconnected);
    QTRY_COMPARE_WITH_TIMEOUT(notifier.shown.size(), 1, 3000);
    EXPECT_EQ(notifier.shown[0].title, "Quellarion");
    EXPECT_EQ(notifier.shown[0].text, "VPN-соединение прервалось. Подключись снова.");
}

TEST_F(Notices, TheUsersOwnDisconnectAndAFailedStartAreNotReported)
{
    start({{"auto_failover", "0"}, {"cached_links", nodeA}});
    runTask(controller.session()->connect());
    runTask(controller.session()->disconnect());
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::disconnected, 3000);

    // This start goes from connecting back to disconnected without ever being connected, which
    // makes it a failed start and not a drop.
    harness.tunnel->onStart = [](qrion::testing::FakeTunnel &t, const QStringList &) {
        t.report(VpnStatus::connecting);
        t.report(VpnStatus::disconnected);
    };
    runTask(controller.session()->connect());
    EXPECT_EQ(controller.error(), QString("Не удалось подключиться. Проверь интернет и попробуй ещё раз."))
        << "the screen shows the failure";
    // An absence can't be waited for, so the event loop runs for 50 ms to let a late notice arrive
    // before the list is checked.
    QTest::qWait(50);
    EXPECT_TRUE(notifier.shown.isEmpty());
}

TEST_F(Notices, FailoverGivingUpIsReportedOnceWithTheScreensText)
{
    start({{"auto_failover", "1"}, {"cached_links", nodeA + "\n" + nodeB}});
    runTask(controller.session()->connect());
    const int attempts = controller.timings().failoverAttempts;
    // Each drop uses up one attempt, and the wait lets the failover finish before the next drop.
    // With 3 attempts, drops 1 to 3 recover and the fourth, below the loop, ends in an error.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        harness.tunnel->report(VpnStatus::disconnected);
        QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::connected, 3000);
    }
    EXPECT_TRUE(notifier.shown.isEmpty()) << "a successful failover is not news";
    harness.tunnel->report(VpnStatus::disconnected);
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::error, 3000);
    EXPECT_EQ(notifier.texts(), QStringList({"VPN потерял связь. Проверь интернет и подключись снова."}));
}

TEST_F(Notices, TheConnectAtLaunchIsReportedWhenItSucceeds)
{
    start({{"auto_connect", "1"}, {"cached_links", nodeA}});
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::connected, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(notifier.texts(), QStringList({"VPN подключён при запуске."}), 3000);
    // A later connect by hand is not.
    runTask(controller.session()->disconnect());
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::disconnected, 3000);
    runTask(controller.session()->connect());
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::connected, 3000);
    EXPECT_EQ(notifier.shown.size(), 1);
}

TEST_F(Notices, NothingIsShownWhileTheWindowIsActiveAndFocused)
{
    windowFocused = true;
    start({{"auto_failover", "0"}, {"cached_links", nodeA}});
    runTask(controller.session()->connect());
    harness.tunnel->report(VpnStatus::disconnected);
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::disconnected, 3000);
    dispatcher.post("Quellarion работает в трее.");
    EXPECT_TRUE(notifier.shown.isEmpty());

    // The list then holds one entry, not two: a notice held back during focus is dropped, not
    // queued for later.
    windowFocused = false;
    dispatcher.post("Quellarion работает в трее.");
    EXPECT_EQ(notifier.texts(), QStringList({"Quellarion работает в трее."}));
}
