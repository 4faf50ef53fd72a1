#include "state/location_model.h"
#include "state/node_model.h"
#include "state/plan_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace qrion;
using namespace std::chrono_literals;

namespace {

NodeLink node(const QString &line)
{
    return NodeLink::parse(line);
}

const NodeLink germany = node("vless://a@127.0.0.1:9#🇩🇪 Germany");
const NodeLink germanyCf = node("vless://b@127.0.0.2:9#🇩🇪 Germany CF");
const NodeLink netherlands = node("vless://c@127.0.0.3:9#🇳🇱 Netherlands");
const NodeLink finland = node("vless://d@127.0.0.4:9#🇫🇮 Finland");

QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data(role).toString();
    return out;
}

struct Step {
    QList<NodeLink> links;
    QList<ProbeResult> results;
    bool probing = false;
    std::optional<NodeLink> selected;
    bool autoFailover = true;
    QStringList titles;
    QStringList subtitles;
    QStringList chosen;
};

} // namespace

// A run of states as the picker sees them while open: every change is made
// in place, checked by the model tester, and the model never resets.
TEST(LocationModel, FollowsTheStateWithoutReset)
{
    LocationModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);

    const QString automatic = QStringLiteral("Авто (быстрейший)");
    const QString autoText = QStringLiteral("Сам выберет живой сервер и переключит при обрыве");
    const QList<Step> steps = {
        {{germany, netherlands, germanyCf}, {}, false, std::nullopt, true,
         {automatic, "Germany", "Netherlands"}, {autoText, "Пинг не измерен", "Пинг не измерен"},
         {"true", "false", "false"}},
        {{germany, netherlands, germanyCf}, {}, true, std::nullopt, true,
         {automatic, "Germany", "Netherlands"}, {autoText, "Проверка…", "Проверка…"}, {"true", "false", "false"}},
        {{germany, netherlands, germanyCf}, {{germany, 120ms}, {germanyCf, 80ms}, {netherlands, std::nullopt}}, false,
         germanyCf, false, {automatic, "Germany", "Netherlands"}, {autoText, "80 мс", "Недоступна"},
         {"false", "true", "false"}},
        // Netherlands leaves, Finland arrives first, Germany moves behind it.
        {{finland, germany}, {{germany, 30ms}}, false, germany, false, {automatic, "Finland", "Germany"},
         {autoText, "Пинг не измерен", "30 мс"}, {"false", "false", "true"}},
        // The selected node is no longer listed: nothing is chosen.
        {{netherlands}, {}, false, germany, false, {automatic, "Netherlands"}, {autoText, "Пинг не измерен"},
         {"false", "false"}},
        {{}, {}, false, std::nullopt, true, {automatic}, {autoText}, {"true"}},
    };
    for (const Step &step : steps) {
        model.update(step.links, step.results, step.probing, step.selected, step.autoFailover);
        EXPECT_EQ(column(model, LocationModel::TitleRole), step.titles);
        EXPECT_EQ(column(model, LocationModel::SubtitleRole), step.subtitles);
        EXPECT_EQ(column(model, LocationModel::ChosenRole), step.chosen);
    }
    EXPECT_EQ(resets.count(), 0);
}

TEST(LocationModel, CountryRowCarriesItsBestVariantAndFlagKey)
{
    LocationModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.update({germany, germanyCf}, {{germany, 120ms}, {germanyCf, 80ms}}, false, std::nullopt, true);
    EXPECT_EQ(model.index(1).data(LocationModel::UriRole).toString(), germanyCf.uri());
    EXPECT_EQ(model.index(1).data(LocationModel::CountryKeyRole).toString(), "🇩🇪 Germany");
    EXPECT_EQ(model.index(0).data(LocationModel::UriRole).toString(), "");
}

TEST(LocationModel, SameStateChangesNoRow)
{
    LocationModel model;
    model.update({germany, netherlands}, {{germany, 50ms}}, false, germany, false);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.update({germany, netherlands}, {{germany, 50ms}}, false, germany, false);
    EXPECT_EQ(changed.count(), 0);
    model.update({germany, netherlands}, {{germany, 40ms}}, false, germany, false);
    ASSERT_EQ(changed.count(), 1) << "only the row whose latency moved";
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
}

TEST(PlanModel, PaidRowsAndTheTrialBesideThem)
{
    PlanModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(model.loaded());
    EXPECT_TRUE(model.trial().isNull());

    const Plan trial{"trial", "Пробный", 3, 0, true, 0};
    const Plan month{"m1", "Месяц", 30, 299, false, 0};
    const Plan year{"y1", "Год", 365, 1990, false, 30};
    QSignalSpy plansChanged(&model, &PlanModel::plansChanged);
    model.update({trial, month, year});
    EXPECT_TRUE(model.loaded());
    EXPECT_EQ(column(model, PlanModel::SlugRole), (QStringList{"m1", "y1"}));
    EXPECT_EQ(model.trial().toMap().value("days").toInt(), 3);
    EXPECT_EQ(model.index(1).data(PlanModel::PlanRole).toMap().value("bonusDays").toInt(), 30);

    // A new price changes that row in place.
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
    model.update({trial, month, Plan{"y1", "Год", 365, 1790, false, 30}});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(dataChanged.count(), 1);
    EXPECT_EQ(model.index(1).data(PlanModel::PriceRubRole).toInt(), 1790);

    model.update({month});
    EXPECT_TRUE(model.trial().isNull());
    EXPECT_EQ(model.rowCount(), 1);

    model.update({month});
    EXPECT_EQ(plansChanged.count(), 3) << "the same plans announce nothing";

    model.update({});
    EXPECT_FALSE(model.loaded());
}

TEST(NodeModel, RowsCarryEachNodesCountryAndLatency)
{
    NodeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy count(&model, &NodeModel::countChanged);
    QSignalSpy countries(&model, &NodeModel::countryCountChanged);
    QSignalSpy measured(&model, &NodeModel::measuredChanged);
    QSignalSpy ping(&model, &NodeModel::selectedPingChanged);
    EXPECT_EQ(model.count(), 0);
    EXPECT_FALSE(model.measured());

    // Not measured yet: no latency, nothing held.
    model.update({germany, germanyCf, netherlands}, {}, germanyCf);
    EXPECT_EQ(column(model, NodeModel::UriRole), (QStringList{germany.uri(), germanyCf.uri(), netherlands.uri()}));
    EXPECT_EQ(column(model, NodeModel::NameRole), (QStringList{germany.name(), germanyCf.name(), netherlands.name()}));
    EXPECT_EQ(column(model, NodeModel::CountryKeyRole),
              (QStringList{germany.name(), germany.name(), netherlands.name()}));
    EXPECT_EQ(column(model, NodeModel::LatencyMsRole), (QStringList{"-1", "-1", "-1"}));
    EXPECT_EQ(model.count(), 3);
    EXPECT_EQ(model.countryCount(), 2);
    EXPECT_FALSE(model.measured());
    EXPECT_EQ(model.selectedPing(), QString::fromUtf8("Пинг не измерен"));

    // Measured: whole milliseconds, truncated; -1 for no answer and for a
    // node left out. The same nodes change their rows in place.
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
    model.update({germany, germanyCf, netherlands},
                 {{germanyCf, 42999us}, {germany, std::nullopt}, {finland, 5ms}}, germanyCf);
    EXPECT_EQ(column(model, NodeModel::LatencyMsRole), (QStringList{"-1", "42", "-1"}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(dataChanged.count(), 1);
    EXPECT_TRUE(model.measured());
    EXPECT_EQ(model.selectedPing(), QString::fromUtf8("42 мс"));

    model.update({germany, germanyCf, netherlands}, {{germanyCf, 42999us}, {germany, std::nullopt}}, germany);
    EXPECT_EQ(model.selectedPing(), QString::fromUtf8("Недоступен"));
    model.update({germany, germanyCf, netherlands}, {{germanyCf, 42999us}, {germany, std::nullopt}}, germany);
    EXPECT_EQ(dataChanged.count(), 1) << "the same state changes no row";

    // Other nodes: the rows are new.
    model.update({finland}, {}, std::nullopt);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(column(model, NodeModel::UriRole), QStringList{finland.uri()});
    EXPECT_EQ(model.countryCount(), 1);
    EXPECT_EQ(model.selectedPing(), QString());
    // Measurements of the nodes listed before are none of these.
    model.update({finland}, {{germanyCf, 42999us}, {germany, std::nullopt}}, std::nullopt);
    EXPECT_FALSE(model.measured());

    EXPECT_EQ(count.count(), 2);
    EXPECT_EQ(countries.count(), 2);
    EXPECT_EQ(measured.count(), 2);
    EXPECT_EQ(ping.count(), 4);
}
