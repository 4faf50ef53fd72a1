/*
 * Checks the two pure rules behind the tray icon: which picture and tooltip a VPN status gets, and
 * what the power entry does, says and when it is usable. Most tests are tables that feed plain
 * values to static functions and compare the results. The last test goes through a real controller
 * built by the harness, seeded with stored settings before it starts, to check where the location
 * in the tooltip comes from.
 */
#include "controller_harness.h"
#include "run_task.h"
#include "state/power_rule.h"
#include "state/tray_presentation.h"

#include <gtest/gtest.h>

#include <QMetaEnum>

using namespace qrion;
using qrion::testing::ControllerHarness;
using qrion::testing::runTask;
using Picture = TrayPresentation::Picture;
using Action = PowerRule::Action;

namespace {

// The text after "#" is the node's name. The tooltip tests expect only the country word from it,
// so the flag here, and the "CF" tail in the Finnish name, must be dropped on the way.
const QString germany = "vless://11111111-1111-1111-1111-111111111111@127.0.0.1:9?security=none#🇩🇪 Германия";
const QString finland = "vless://22222222-2222-2222-2222-222222222222@127.0.0.2:9?security=none#🇫🇮 Финляндия CF";

struct StatusCase {
    VpnStatus status;
    Picture picture;
    QString toolTip;
};

struct ActionCase {
    SessionPhase::Phase phase;
    bool trafficBlocked;
    Action action;
    QString menuText;
};

} // namespace

TEST(TrayPresentation, EveryStatusHasItsPictureAndTooltip)
{
    // Connecting and disconnecting share one picture and differ only in the tooltip, so the text
    // alone tells the user which way the tunnel is going.
    const QList<StatusCase> cases = {
        {VpnStatus::disconnected, Picture::disconnected, "Quellarion — Отключено"},
        {VpnStatus::connecting, Picture::connecting, "Quellarion — Подключение…"},
        {VpnStatus::connected, Picture::connected, "Quellarion — Подключено"},
        {VpnStatus::disconnecting, Picture::connecting, "Quellarion — Отключение…"},
        {VpnStatus::error, Picture::error, "Quellarion — Ошибка"},
    };
    for (const StatusCase &c : cases) {
        // Adds the status number to a failure message, since the assertions in the loop are the
        // same lines for all rows.
        SCOPED_TRACE(int(c.status));
        const TrayPresentation shown = TrayPresentation::of(c.status, std::nullopt);
        EXPECT_EQ(shown.picture, c.picture);
        EXPECT_EQ(shown.toolTip, c.toolTip);
    }
    EXPECT_EQ(TrayPresentation::of(VpnStatus::connected, QString("Германия")).toolTip,
              "Quellarion — Подключено · Германия");
    // A location that is present but empty counts as no location. Otherwise the tooltip would end
    // in a dangling " · ".
    EXPECT_EQ(TrayPresentation::of(VpnStatus::connected, QString()).toolTip, "Quellarion — Подключено");
}

// Whatever runs, a press stops it; a block left in force is lifted by one.
TEST(PowerRule, EveryPhaseHasItsActionAndMenuText)
{
    using Phase = SessionPhase::Phase;
    // The block flag changes the outcome only for a failed phase: without a block a press connects
    // again, with one it disconnects to lift the block. While stopping, a press does nothing, yet
    // the entry already reads "Подключить".
    const QList<ActionCase> cases = {
        {Phase::idle, false, Action::connect, "Подключить"},
        {Phase::starting, false, Action::disconnect, "Отключить"},
        {Phase::connected, false, Action::disconnect, "Отключить"},
        {Phase::switching, false, Action::disconnect, "Отключить"},
        {Phase::switching, true, Action::disconnect, "Отключить"},
        {Phase::reapplying, false, Action::disconnect, "Отключить"},
        {Phase::stopping, false, Action::none, "Подключить"},
        {Phase::failed, false, Action::connect, "Подключить"},
        {Phase::failed, true, Action::disconnect, "Отключить"},
    };
    for (const ActionCase &c : cases) {
        SCOPED_TRACE(QMetaEnum::fromType<Phase>().valueToKey(int(c.phase)));
        const Action action = PowerRule::actionFor(c.phase, c.trafficBlocked);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(PowerRule::menuLabel(action).text(), c.menuText);
    }
}

TEST(PowerRule, AStopIsAlwaysUsableAConnectOnlyWithASubscriptionWhileNothingRuns)
{
    // A connect needs the first flag set and the second clear; a disconnect ignores both, so the
    // user can stop the tunnel even without a subscription. The empty action stays disabled even
    // with flags that would allow a connect.
    EXPECT_TRUE(PowerRule::enabled(Action::connect, true, false));
    EXPECT_FALSE(PowerRule::enabled(Action::connect, true, true));
    EXPECT_FALSE(PowerRule::enabled(Action::connect, false, false));
    EXPECT_TRUE(PowerRule::enabled(Action::disconnect, true, true));
    EXPECT_TRUE(PowerRule::enabled(Action::disconnect, false, false));
    EXPECT_FALSE(PowerRule::enabled(Action::none, true, false));
}

TEST(TrayPresentation, LocationIsTheChosenCountryOrWithAutomaticChoiceTheDetectedExit)
{
    ControllerHarness manual;
    manual.seed({{"account_token", "tok"}, {"auto_failover", "0"}, {"cached_links", germany + "\n" + finland}});
    manual.start();
    ASSERT_TRUE(manual.controller->session()->selected().has_value());
    // The test does not fix which of the two nodes the controller selects; it derives the expected
    // country from the selected URI, so either choice passes.
    const QString chosen = manual.controller->session()->selected()->uri() == germany ? "Германия" : "Финляндия";
    EXPECT_EQ(TrayPresentation::currentLocation(*manual.controller), chosen);
    EXPECT_EQ(TrayPresentation::of(*manual.controller).toolTip, "Quellarion — Отключено · " + chosen);

    ControllerHarness automatic;
    automatic.seed({{"account_token", "tok"}, {"auto_failover", "1"}, {"cached_links", germany + "\n" + finland}});
    automatic.start();
    EXPECT_EQ(TrayPresentation::currentLocation(*automatic.controller), std::nullopt)
        << "not known before the exit is detected";
    runTask(automatic.controller->session()->connect());
    // Being connected is not enough to name a place: under automatic choice the tooltip stays the
    // bare status until an exit country is known.
    EXPECT_EQ(TrayPresentation::of(*automatic.controller).toolTip, "Quellarion — Подключено");
}
