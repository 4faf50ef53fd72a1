/*
 * Drives the real desktop shell and tray icon against a scripted tunnel and a recording notifier,
 * to check what closing the window, quitting and the end of a session do to the connection. The
 * fixture builds the whole set around one controller; a test starts it, brings the tunnel to a
 * state, acts through the menu, the window or the shell, and then reads the tunnel's call list,
 * the session status and the shell's finished signal. The tunnel's start and stop durations are
 * set before the action, so that intermediate states last long enough to be seen. Most outcomes
 * arrive through the event loop and are therefore waited for, not read at once.
 */
#include "controller_harness.h"
#include "desktop_shell.h"
#include "label_texts.h"
#include "platform/session_end_hold.h"
#include "recording_notifier.h"
#include "run_task.h"
#include "state/notice_dispatcher.h"
#include "tray_icon.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace qrion;
using namespace std::chrono_literals;
using qrion::testing::ControllerHarness;
using qrion::testing::FakeTunnel;
using qrion::testing::RecordingNotifier;
using qrion::testing::runTask;
using Picture = TrayPresentation::Picture;

namespace {

// The part after # is the server's name; the tooltips are expected to show it without the flag, as
// "Германия".
const QString node = "vless://11111111-1111-1111-1111-111111111111@127.0.0.1:9?security=none#🇩🇪 Германия";
const QString trayHint =
    "Quellarion продолжает работать в трее и держит VPN включённым. Чтобы выйти, выбери «Выход» в меню значка.";

// Matches the beginning of a call only, so "connect" does not count "disconnect": for the calls
// "connect" and "disconnect" it gives 1, not 2.
int count(const FakeTunnel &tunnel, const QString &prefix)
{
    int n = 0;
    for (const QString &call : tunnel.calls)
        n += call.startsWith(prefix) ? 1 : 0;
    return n;
}

// The real tray icon and shell around a plain window, a scripted tunnel and
// a notification recorder.
class Desktop : public ::testing::Test {
protected:
    // Settings are seeded before the harness starts, so the controller finds the subscription
    // there; with false nothing is seeded. The window is shown last, so closing tests begin with a
    // visible one.
    void start(bool withSubscription = true)
    {
        if (withSubscription)
            harness.seed({{"account_token", "tok"}, {"auto_failover", "0"}, {"cached_links", node}});
        harness.start();
        window.show();
    }

    // sendEvent delivers before it returns, so a test may check the window's visibility right
    // after this call.
    void closeWindow()
    {
        // What the window system sends for the title bar's close button.
        QCloseEvent close;
        QCoreApplication::sendEvent(&window, &close);
    }

    // Declaration order matters here: the references below bind into the harness, and the shell
    // and tray use the controller, window and notices. Destruction runs in reverse, so the users
    // go before what they refer to.
    ControllerHarness harness;
    VpnController &controller = *harness.controller;
    FakeTunnel &tunnel = *harness.tunnel;
    QWindow window;
    RecordingNotifier notifier;
    // Read through the shell's callback at the time of asking, so a test can change it although
    // the shell is already built.
    bool trayAvailable = true;
    NoticeDispatcher notices{controller, notifier, [this] { return window.isVisible() && window.isActive(); }};
    // The last argument limits how long a quit waits for the tunnel to stop; 3s is ample for the
    // stops scripted in the tests that use this shell.
    DesktopShell shell{controller, window, notices, [this] { return trayAvailable; }, 3s};
    // Not wired to the shell here: a test that needs the open or quit item to act connects the
    // signal itself.
    TrayIcon tray{controller};
    QSignalSpy finished{&shell, &DesktopShell::finished};
};

} // namespace

TEST_F(Desktop, MenuFollowsThePowerButtonsRules)
{
    start();
    QAction &power = tray.powerAction();
    EXPECT_EQ(power.text(), "Подключить");
    EXPECT_TRUE(power.isEnabled());
    EXPECT_EQ(tray.picture(), Picture::disconnected);
    EXPECT_EQ(tray.systemIcon().toolTip(), "Quellarion — Отключено · Германия");
    EXPECT_EQ(tray.openAction().text(), "Открыть Quellarion");
    EXPECT_EQ(tray.quitAction().text(), "Выход");

    // While the start runs the item offers to stop it.
    tunnel.startDuration = 300ms;
    power.trigger();
    // Checked with no event loop run in between: the session must be busy as soon as trigger
    // returns.
    EXPECT_TRUE(controller.session()->busy());
    EXPECT_TRUE(power.isEnabled());
    EXPECT_EQ(power.text(), "Отключить");
    QTRY_COMPARE_WITH_TIMEOUT(tray.picture(), Picture::connecting, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::connected, 3000);
    // The connected status alone does not show that the operation has ended, so the end of busy is
    // awaited as well.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.session()->busy(), 3000);
    EXPECT_EQ(count(tunnel, "connect"), 1);
    EXPECT_EQ(power.text(), "Отключить");
    EXPECT_TRUE(power.isEnabled());
    EXPECT_EQ(tray.picture(), Picture::connected);
    EXPECT_EQ(tray.systemIcon().toolTip(), "Quellarion — Подключено · Германия");

    power.trigger();
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::disconnected, 3000);
    EXPECT_EQ(count(tunnel, "disconnect"), 1);
    EXPECT_EQ(power.text(), "Подключить");

    // The error comes from the tunnel with no user action before it; the icon and tooltip must
    // follow by themselves.
    tunnel.report(VpnStatus::error);
    QTRY_COMPARE_WITH_TIMEOUT(tray.picture(), Picture::error, 3000);
    EXPECT_EQ(tray.systemIcon().toolTip(), "Quellarion — Ошибка · Германия");
}

TEST_F(Desktop, WithoutASubscriptionTheMenuCannotConnect)
{
    start(false);
    EXPECT_FALSE(tray.powerAction().isEnabled());
    tray.powerAction().trigger();
    EXPECT_EQ(count(tunnel, "connect"), 0);
}

TEST_F(Desktop, ClosingWhileConnectedHidesToTheTrayAndSaysSoOnce)
{
    start();
    // runTask returns when the connect has finished, so the window is closed with the tunnel up.
    runTask(controller.session()->connect());
    closeWindow();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(notifier.texts(), QStringList({trayHint}));
    EXPECT_EQ(controller.session()->status(), VpnStatus::connected);

    // The icon (or its menu item) brings the window back.
    Q_EMIT tray.systemIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window.isVisible()) << "only the shell shows it";
    QObject::connect(&tray, &TrayIcon::openRequested, &shell, &DesktopShell::showWindow);
    tray.openAction().trigger();
    EXPECT_TRUE(window.isVisible());

    closeWindow();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(notifier.shown.size(), 1) << "the hint is given once";
    // Runs the event loop briefly, so that a finished signal still on its way would be caught by
    // the next check.
    QTest::qWait(50);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(count(tunnel, "disconnect"), 0);
}

// With no tunnel to keep up, closing ends the program: no disconnect is sent and no hint is shown.
TEST_F(Desktop, ClosingWhileDisconnectedQuits)
{
    start();
    closeWindow();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 3000);
    EXPECT_EQ(count(tunnel, "disconnect"), 0);
    EXPECT_TRUE(notifier.shown.isEmpty());
}

TEST_F(Desktop, WithoutANotificationAreaClosingQuitsAndStopsTheTunnel)
{
    // Same close as in the hiding test, but without a tray there would be no icon to bring a
    // hidden window back, so the shell has to quit.
    trayAvailable = false;
    start();
    runTask(controller.session()->connect());
    closeWindow();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 3000);
    EXPECT_EQ(count(tunnel, "disconnect"), 1);
    EXPECT_EQ(controller.session()->status(), VpnStatus::disconnected);
}

TEST_F(Desktop, QuitStopsTheTunnelThroughTheControllerFirst)
{
    start();
    runTask(controller.session()->connect());
    // Drops the connect calls, so the exact comparison below covers the quit alone.
    tunnel.calls.clear();
    QVariantList statusWhenFinished;
    // Records the status at the moment finished is emitted; reading it after the wait could not
    // tell an early signal from a timely one.
    QObject::connect(&shell, &DesktopShell::finished, &shell,
                     [&] { statusWhenFinished << int(controller.session()->status()); });
    QObject::connect(&tray, &TrayIcon::quitRequested, &shell, &DesktopShell::quit);
    // With a stop of 100ms, a finished sent too early would record disconnecting instead of
    // disconnected.
    tunnel.stopDuration = 100ms;
    tray.quitAction().trigger();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 3000);
    EXPECT_EQ(tunnel.calls, QStringList({"disconnect"}));
    EXPECT_EQ(statusWhenFinished, QVariantList({int(VpnStatus::disconnected)})) << "finished only once stopped";
    EXPECT_TRUE(notifier.shown.isEmpty()) << "quitting is no drop";
}

// The quit does not wait for a start to end: it stops it, and the process
// ends with nothing running and no block.
TEST_F(Desktop, QuitDuringAStartStopsIt)
{
    start();
    tunnel.onStart = [](FakeTunnel &t, const QStringList &) { t.report(VpnStatus::connecting); };
    // The kill switch is on, so the later check that no block is held has something to prove.
    tunnel.killSwitchSetting = [] { return true; };
    controller.launch(controller.session()->connect());
    ASSERT_TRUE(controller.session()->busy());
    shell.quit();
    // A second quit during the first must add neither another disconnect nor another finished
    // signal.
    shell.quit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 3000));
    EXPECT_EQ(count(tunnel, "connect"), 1);
    EXPECT_EQ(count(tunnel, "disconnect"), 1);
    EXPECT_EQ(controller.session()->status(), VpnStatus::disconnected);
    EXPECT_FALSE(tunnel.holdsBlock());
    EXPECT_FALSE(controller.error()) << "a quit is no failure";
}

TEST_F(Desktop, QuitGivesUpWaitingForAStuckStopAtTheLimit)
{
    start();
    runTask(controller.session()->connect());
    // A second shell on the same controller and window, with a limit of 50ms against a stop of
    // 600ms: finished is due at about 50ms, while the status is still disconnecting.
    DesktopShell quick(
        controller, window, notices, [] { return true; }, 50ms);
    QSignalSpy quickFinished(&quick, &DesktopShell::finished);
    tunnel.stopDuration = 600ms;
    quick.quit();
    QTRY_COMPARE_WITH_TIMEOUT(quickFinished.size(), 1, 3000);
    EXPECT_EQ(controller.session()->status(), VpnStatus::disconnecting) << "finished before the stop ended";
    // The stop runs on; it ends before the controller goes.
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::disconnected, 3000);
}

// The end of the session as Windows sends it (announced, then ended), wired
// as the application wires it: the reason shows at the announcement, the
// answer to the end comes only once the tunnel is down (or at the limit),
// and the reason goes then.
struct SessionEndCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char *name;
    std::chrono::milliseconds stopDuration;
    std::chrono::milliseconds limit;
    // Status expected when the reason is withdrawn: disconnected if the stop is shorter than the
    // limit (100ms against 3s), disconnecting if it is longer (600ms against 50ms).
    VpnStatus statusWhenLetGo;
};

// GoogleTest finds this overload by the argument's type and prints the case by name in its
// messages.
void PrintTo(const SessionEndCase &c, std::ostream *out)
{
    *out << c.name;
}

class SessionEnd : public Desktop, public ::testing::WithParamInterface<SessionEndCase> {};

TEST_P(SessionEnd, HoldsTheEndUntilTheTunnelIsDownOrTheLimit)
{
    const SessionEndCase &c = GetParam();
    start();
    runTask(controller.session()->connect());
    tunnel.calls.clear();
    tunnel.stopDuration = c.stopDuration;
    QStringList reasons;
    QList<VpnStatus> statusAtWithdrawal;
    SessionEndHold hold(labelText(Label(Label::Kind::sessionEnding)),
                        {[&](const QString &reason) { reasons << reason; },
                         [&] { statusAtWithdrawal << controller.session()->status(); }},
                        c.limit);
    // These two connections close the circle: the hold asks the shell to quit, and the shell's
    // finished signal lets the hold go.
    QObject::connect(&hold, &SessionEndHold::quitRequested, &shell, &DesktopShell::quit);
    QObject::connect(&shell, &DesktopShell::finished, &hold, &SessionEndHold::quitFinished);

    // Every window passes the announcement on: one reason, one quit.
    hold.announce();
    hold.announce();
    EXPECT_EQ(reasons, QStringList({QStringLiteral("Quellarion отключает VPN…")}));
    EXPECT_TRUE(statusAtWithdrawal.isEmpty());
    hold.end(true);
    // Checked without waiting: end must not return before the reason has been withdrawn, while the
    // tunnel's stop goes on during the call.
    EXPECT_EQ(statusAtWithdrawal, QList<VpnStatus>({c.statusWhenLetGo}));
    EXPECT_EQ(tunnel.calls, QStringList({"disconnect"}));
    EXPECT_FALSE(hold.held());
    // A repeated end finds nothing held and must not withdraw the reason a second time.
    hold.end(true);
    EXPECT_EQ(statusAtWithdrawal.size(), 1);
    // In the case past the limit the stop is still running here; it is allowed to end before the
    // fixture is torn down.
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::disconnected, 3000);
}

INSTANTIATE_TEST_SUITE_P(Desktop, SessionEnd,
                         ::testing::Values(SessionEndCase{"StopInTime", 100ms, 3s, VpnStatus::disconnected},
                                           SessionEndCase{"StopPastTheLimit", 600ms, 50ms, VpnStatus::disconnecting}),
                         [](const ::testing::TestParamInfo<SessionEndCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(TrayIconPictures, EachStatusHasItsOwnPictureInEveryTraySize)
{
    QList<QImage> pictures;
    for (const Picture picture : {Picture::disconnected, Picture::connecting, Picture::connected, Picture::error}) {
        const QIcon icon = TrayIcon::iconFor(picture);
        for (const int size : {16, 32, 48, 256})
            EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        pictures << icon.pixmap(32, 32).toImage();
    }
    // Compares every pair once, six for the four pictures, by their pixels at 32 by 32.
    for (qsizetype i = 0; i < pictures.size(); ++i)
        for (qsizetype j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
}

TEST_F(Desktop, MenuPicturesForEachState)
{
    // Pictures of the menu and icon for review, in the build tree.
    const QString dir = QStringLiteral(QT_TESTCASE_BUILDDIR) + "/screenshots";
    QDir().mkpath(dir);
    start();
    const auto save = [&](const QString &name) {
        // The menu is grabbed without ever being opened, so it is first sized to its current
        // texts.
        tray.menu().adjustSize();
        EXPECT_TRUE(tray.menu().grab().save(dir + "/tray-menu-" + name + ".png"));
        EXPECT_TRUE(tray.systemIcon().icon().pixmap(64, 64).save(dir + "/tray-icon-" + name + ".png"));
    };
    save("disconnected");
    tunnel.startDuration = 300ms;
    // Launched rather than run to its end, so the 300ms start leaves time to capture the
    // connecting state.
    controller.launch(controller.session()->connect());
    QTRY_COMPARE_WITH_TIMEOUT(controller.session()->status(), VpnStatus::connecting, 3000);
    save("connecting");
    QTRY_VERIFY_WITH_TIMEOUT(controller.session()->status() == VpnStatus::connected && !controller.session()->busy(),
                             3000);
    save("connected");
}
