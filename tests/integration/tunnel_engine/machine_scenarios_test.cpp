// The engine on the machines users have: two adapters with default routes,
// a PPPoE connection with an on-link default route, a Hyper-V switch that
// moved the address to a virtual adapter, a user with a firewall policy of
// their own. Each connects with the kill switch, keeps its node on the
// adapter Windows uses for it, leaks nothing, and is put back as it was.
#include "engine_fixture.h"

#include "leak_probe.h"
#include "run_task.h"
#include "windows_machine.h"
#include "windows_network_model.h"

#include "windows/ip_config_standin.h"
#include "windows/route_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "wait_for.h"

#include <unistd.h>

using namespace qrion;
using qrion::testing::runTask;

namespace {

const QString kNode = QStringLiteral("203.0.113.7");
const QString kOwnPolicies = QStringLiteral(
    "domain=blockinbound,allowoutbound;private=allowinbound,allowoutbound;public=blockinbound,blockoutbound");

struct Machine {
    const char *fixture;
    // The node's host route: next hop and interface.
    QString nextHop;
    QString interfaceIndex;
    QString adapter;
    QString policyBefore;
};

void PrintTo(const Machine &machine, std::ostream *out)
{
    *out << machine.fixture;
}

class MachineScenario : public EngineFixture, public ::testing::WithParamInterface<Machine> {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        QFile::remove(QDir(env.stateDir()).filePath(QStringLiteral("gateway")));
        env.setMachine(StandinEnv::machineFixture(QString::fromLatin1(GetParam().fixture)));
    }

    WindowsNetworkModel model() const { return WindowsNetworkModel(WindowsMachine::load(env.stateDir())); }

    WindowsNetworkModel::Flow toNode() const
    {
        return {QDir(StandinEnv::standinsDir()).filePath("xray"), {}, "tcp", QHostAddress(kNode), node.serverPort(), 0};
    }
};

TEST_P(MachineScenario, ConnectsThroughTheAdapterWithTheDefaultRoute)
{
    const Machine &machine = GetParam();
    killSwitch = true;
    ASSERT_EQ(env.firewallPolicy(), machine.policyBefore);
    runTask(tunnel->connect(link(kNode), false, {}));

    EXPECT_TRUE(env.log().contains(
        QStringList{"iphlpapi", "CreateIpForwardEntry2", kNode + "/32", machine.nextHop, machine.interfaceIndex, "1"}));
    EXPECT_EQ(model().decide(toNode()).verdict(), machine.adapter);
    const WindowsNetworkModel::Flow browser{
        "C:\\Program Files\\Browser\\browser.exe", {}, "tcp", QHostAddress("93.184.216.34"), 443, 0};
    EXPECT_EQ(model().decide(browser).verdict(), "wintun");
    EXPECT_EQ(model().nameQueryReaches(), QStringList{"1.1.1.1@wintun"});

    runTask(tunnel->disconnect());
    expectNothingLeft();
    EXPECT_EQ(env.firewallPolicy(), machine.policyBefore);
    EXPECT_EQ(model().decide(browser).verdict(), machine.adapter);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, MachineScenario,
    ::testing::Values(Machine{"wifi_and_ethernet", "192.168.0.1", "18", "Wi-Fi", "blockinbound,allowoutbound"},
                      Machine{"pppoe", "0.0.0.0", "23", "Ростелеком", "blockinbound,allowoutbound"},
                      Machine{"hyperv_vethernet", "192.168.1.1", "17", "vEthernet (External)",
                              "blockinbound,allowoutbound"},
                      Machine{"own_firewall_policy", "192.168.1.1", "12", "Ethernet", kOwnPolicies}),
    [](const ::testing::TestParamInfo<Machine> &info) { return std::string(info.param.fixture); });

TEST_F(EngineFixture, AStartAfterACrashLiftsTheHeldKillSwitchAndConnects)
{
    QFile::remove(QDir(env.stateDir()).filePath(QStringLiteral("gateway")));
    env.setMachine(StandinEnv::machineFixture(QStringLiteral("own_firewall_policy")));
    connectWithToolAndKillIt(env, link(kNode), true);
    // The kill switch holds across the crash, the user's policy untouched;
    // the leak guards went with the process.
    ASSERT_TRUE(env.killSwitchHeld());
    ASSERT_FALSE(env.leakGuardsHeld());
    ASSERT_EQ(env.firewallPolicy(), kOwnPolicies);
    ASSERT_FALSE(env.routes().isEmpty());

    tunnel = makeTunnel();
    runTask(tunnel->removeLeftoverRules());
    EXPECT_TRUE(env.routes().isEmpty()) << QJsonDocument(env.routes()).toJson().toStdString();
    EXPECT_TRUE(env.filtersInForce().isEmpty()) << env.filtersInForce().join(", ").toStdString();
    EXPECT_EQ(env.firewallPolicy(), kOwnPolicies);

    // The next connection connects on the strict stand-in; the clean-up
    // at a start with nothing to undo changes nothing.
    killSwitch = true;
    runTask(tunnel->connect(link(kNode), false, {}));
    runTask(tunnel->disconnect());
    runTask(tunnel->removeLeftoverRules());
    expectNothingLeft();
    EXPECT_EQ(env.firewallPolicy(), kOwnPolicies);
}

TEST_F(EngineFixture, ARouteRecordOfAnotherAccountDeletesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the planted record comes from a second account (nobody); skipped as a normal user";
    // Routes of the user's own and of another VPN, in place before the
    // client starts.
    const QList<IpConfig::Route> foreign{{"0.0.0.0", 1, "192.168.1.1", 12, 5},
                                         {"128.0.0.0", 1, "192.168.1.1", 12, 5},
                                         {"203.0.113.99", 32, "192.168.1.1", 12, 1}};
    IpConfigStandin machine(env.stateDir(), {});
    for (const IpConfig::Route &route : foreign)
        ASSERT_EQ(machine.addRoute(route), 0U);
    // A record naming them, left where the client keeps its own by
    // another account.
    const QString folder = QDir(env.stateDir()).filePath(QStringLiteral("../data/Quellarion/state"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
    RouteRecord(folder).add(foreign);
    const QString record = QDir(folder).filePath(QStringLiteral("routes.json"));
    ASSERT_TRUE(QFile::exists(record));
    ASSERT_EQ(::chown(QFile::encodeName(record).constData(), 65534, 65534), 0);

    tunnel = makeTunnel();
    runTask(tunnel->removeLeftoverRules());
    runTask(tunnel->connect(link(kNode), false, {}));
    runTask(tunnel->disconnect());
    runTask(tunnel->removeLeftoverRules());

    // Every foreign route is still there, and nothing of ours.
    QStringList left;
    for (const QJsonValue &route : env.routes())
        left << route.toObject().value("destination").toString() + "/" + route.toObject().value("mask").toString();
    EXPECT_EQ(left, (QStringList{"0.0.0.0/128.0.0.0", "128.0.0.0/128.0.0.0", "203.0.113.99/255.255.255.255"}));
    for (const QStringList &call : env.log())
        EXPECT_FALSE(call.value(1) == "DeleteIpForwardEntry2" && call.value(2) == "203.0.113.99/32")
            << call.join(' ').toStdString();
}

} // namespace
