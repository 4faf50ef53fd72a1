#include "controller_harness.h"
#include "run_task.h"
#include "state/power_rule.h"
#include "state/tray_presentation.h"

#include <gtest/gtest.h>

using namespace qrion;
using qrion::testing::ControllerHarness;
using qrion::testing::runTask;
using Picture = TrayPresentation::Picture;
using Action = PowerRule::Action;

namespace {

const QString germany = "vless://11111111-1111-1111-1111-111111111111@127.0.0.1:9?security=none#🇩🇪 Германия";
const QString finland = "vless://22222222-2222-2222-2222-222222222222@127.0.0.2:9?security=none#🇫🇮 Финляндия CF";

struct StatusCase {
    VpnStatus status;
    Picture picture;
    QString toolTip;
    Action action;
    QString menuText;
};

} // namespace

TEST(TrayPresentation, EveryStatusHasItsPictureTooltipAndMenuAction)
{
    const QList<StatusCase> cases = {
        {VpnStatus::disconnected, Picture::disconnected, "Quellarion — Отключено", Action::connect, "Подключить"},
        {VpnStatus::connecting, Picture::connecting, "Quellarion — Подключение…", Action::none, "Подключить"},
        {VpnStatus::connected, Picture::connected, "Quellarion — Подключено", Action::disconnect, "Отключить"},
        {VpnStatus::disconnecting, Picture::connecting, "Quellarion — Отключение…", Action::connect, "Подключить"},
        {VpnStatus::error, Picture::error, "Quellarion — Ошибка", Action::connect, "Подключить"},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(int(c.status));
        const TrayPresentation shown = TrayPresentation::of(c.status, std::nullopt);
        EXPECT_EQ(shown.picture, c.picture);
        EXPECT_EQ(shown.toolTip, c.toolTip);
        EXPECT_EQ(PowerRule::actionFor(c.status), c.action);
        EXPECT_EQ(PowerRule::menuLabel(c.status).text(), c.menuText);
    }
    EXPECT_EQ(TrayPresentation::of(VpnStatus::connected, QString("Германия")).toolTip,
              "Quellarion — Подключено · Германия");
    EXPECT_EQ(TrayPresentation::of(VpnStatus::connected, QString()).toolTip, "Quellarion — Подключено");
}

TEST(PowerRule, UsableOnlyWithASubscriptionAndWhileNothingRuns)
{
    EXPECT_TRUE(PowerRule::enabled(true, false));
    EXPECT_FALSE(PowerRule::enabled(true, true));
    EXPECT_FALSE(PowerRule::enabled(false, false));
    EXPECT_FALSE(PowerRule::enabled(false, true));
}

TEST(TrayPresentation, LocationIsTheChosenCountryOrWithAutomaticChoiceTheDetectedExit)
{
    ControllerHarness manual;
    manual.seed({{"account_token", "tok"}, {"auto_failover", "0"}, {"cached_links", germany + "\n" + finland}});
    manual.start();
    ASSERT_TRUE(manual.controller->session()->selected().has_value());
    const QString chosen = manual.controller->session()->selected()->uri() == germany ? "Германия" : "Финляндия";
    EXPECT_EQ(TrayPresentation::currentLocation(*manual.controller), chosen);
    EXPECT_EQ(TrayPresentation::of(*manual.controller).toolTip, "Quellarion — Отключено · " + chosen);

    ControllerHarness automatic;
    automatic.seed({{"account_token", "tok"}, {"auto_failover", "1"}, {"cached_links", germany + "\n" + finland}});
    automatic.start();
    EXPECT_EQ(TrayPresentation::currentLocation(*automatic.controller), std::nullopt)
        << "not known before the exit is detected";
    runTask(automatic.controller->session()->connect());
    EXPECT_EQ(TrayPresentation::of(*automatic.controller).toolTip, "Quellarion — Подключено");
}
