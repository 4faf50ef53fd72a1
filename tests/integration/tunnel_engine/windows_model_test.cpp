// The model of Windows' routing and firewall decisions that the leak checks
// ask: each case a machine, what the tools added, and one connection.
#include "standin_env.h"

#include "windows_machine.h"
#include "windows_network_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using Flow = WindowsNetworkModel::Flow;

const QString kBrowser = QStringLiteral("C:\\Program Files\\Browser\\browser.exe");

Flow browserTo(const char *address, int port = 443, const char *protocol = "tcp")
{
    return Flow{kBrowser, {}, QString::fromLatin1(protocol), QHostAddress(QString::fromLatin1(address)), port, 0};
}

struct ModelCase {
    const char *name;
    // A fixture's name; the home-wired PC when empty.
    QString machine;
    // The tunnel's adapter is up with 10.0.85.2/24.
    bool bridge = false;
    QStringList routes;
    QList<QStringList> rules;
    QString policy;
    Flow flow;
    QString verdict;
};

void PrintTo(const ModelCase &modelCase, std::ostream *out)
{
    *out << modelCase.name;
}

class WindowsModel : public ::testing::TestWithParam<ModelCase> {};

// Writes what the tools would have left in the state folder: "route add"
// arguments, netsh rule arguments, a policy for every profile, and the
// bridge's marker (this process stands in for the running bridge).
void arrange(StandinEnv &env, const ModelCase &modelCase)
{
    QJsonArray routes;
    for (const QString &route : modelCase.routes) {
        const QStringList args = route.split(QLatin1Char(' '));
        QJsonObject object{{"destination", args.at(0)}, {"mask", args.at(2)}, {"gateway", args.at(3)}};
        for (qsizetype i = 4; i + 1 < args.size(); i += 2)
            object.insert(args.at(i), args.at(i + 1));
        routes << object;
    }
    QJsonArray rules;
    for (const QStringList &rule : modelCase.rules)
        rules << QJsonObject{{"name", rule.first()}, {"args", QJsonArray::fromStringList(rule)}};
    QJsonObject firewall{{"rules", rules}};
    if (!modelCase.policy.isEmpty())
        firewall.insert("policies", QJsonObject{{"domain", modelCase.policy}, {"private", modelCase.policy},
                                                {"public", modelCase.policy}});
    QJsonObject state{{"routes", routes}, {"firewall", firewall}};
    state.insert("interfaces", QJsonObject{{"wintun", QJsonObject{{"address", "10.0.85.2"}, {"mask", "255.255.255.0"},
                                                                   {"dns", "1.1.1.1"}}}});
    QFile file(QDir(env.stateDir()).filePath("state.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(state).toJson());
    if (modelCase.bridge) {
        QDir(env.stateDir()).mkpath("procs");
        QFile marker(QDir(env.stateDir()).filePath(QStringLiteral("procs/tun2socks.%1").arg(QCoreApplication::applicationPid())));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write(QJsonDocument(QJsonObject{{"pid", QCoreApplication::applicationPid()}, {"adapter", true}}).toJson());
    }
    if (!modelCase.machine.isEmpty())
        env.setMachine(StandinEnv::machineFixture(modelCase.machine));
}

TEST_P(WindowsModel, DecidesLikeWindows)
{
    const ModelCase &modelCase = GetParam();
    StandinEnv env;
    arrange(env, modelCase);
    const WindowsNetworkModel model(WindowsMachine::load(env.stateDir()));
    const WindowsNetworkModel::Decision decision = model.decide(modelCase.flow);
    EXPECT_EQ(decision.verdict(), modelCase.verdict) << "decided by " << decision.decidedBy.toStdString();
    // The environment ends every bridge it finds: this process is none.
    QDir(QDir(env.stateDir()).filePath("procs")).removeRecursively();
}

const QStringList kHalfDefaults{"0.0.0.0 mask 128.0.0.0 10.0.85.1 metric 1 if 45",
                                "128.0.0.0 mask 128.0.0.0 10.0.85.1 metric 1 if 45"};
const QStringList kSvchostDns{"Core Networking - DNS (UDP-Out)"};

Flow dns(const char *resolver)
{
    return WindowsNetworkModel::dnsQuery(QHostAddress(QString::fromLatin1(resolver)));
}

QStringList rule(const QString &name, const QStringList &fields)
{
    return QStringList{QStringLiteral("name=") + name, QStringLiteral("dir=out")} + fields;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsModel,
    ::testing::Values(
        ModelCase{"DefaultRouteOfTheWiredPc", {}, false, {}, {}, {}, browserTo("93.184.216.34"), "Ethernet"},
        ModelCase{"LoopbackIsNeverFiltered", {}, false, {}, {rule("all", {"action=block"})}, {}, browserTo("127.0.0.1"),
                  "Loopback Pseudo-Interface 1"},
        ModelCase{"HalfDefaultsBeatTheDefaultRoute", {}, true, kHalfDefaults, {}, {}, browserTo("93.184.216.34"), "wintun"},
        ModelCase{"AHostRouteBeatsTheHalfDefaults", {}, true,
                  kHalfDefaults + QStringList{"203.0.113.7 mask 255.255.255.255 192.168.1.1 metric 1"}, {}, {},
                  browserTo("203.0.113.7"), "Ethernet"},
        ModelCase{"OnLinkSubnetBeatsTheHalfDefaults", {}, true, kHalfDefaults, {}, {}, browserTo("192.168.1.50", 9100),
                  "Ethernet"},
        ModelCase{"RoutesOfAGoneAdapterAreIgnored", {}, false, kHalfDefaults, {}, {}, browserTo("93.184.216.34"),
                  "Ethernet"},
        ModelCase{"LinkLocalIpv6StaysOnTheLink", {}, true, kHalfDefaults, {}, {}, dns("fe80::1"), "Ethernet"},
        ModelCase{"LowestRoutePlusInterfaceMetricWins", "wifi_and_ethernet", false, {}, {}, {},
                  browserTo("93.184.216.34"), "Wi-Fi"},
        ModelCase{"OnLinkDefaultRouteOfPppoe", "pppoe", false, {}, {}, {}, browserTo("93.184.216.34"), "Ростелеком"},
        ModelCase{"VirtualSwitchAdapterCarriesTheDefaultRoute", "hyperv_vethernet", false, {}, {}, {},
                  browserTo("93.184.216.34"), "vEthernet (External)"},
        ModelCase{"NoIpv6DefaultRouteMeansNoRoute", "pppoe", false, {}, {}, {}, browserTo("2606:4700::6810:84e5"),
                  "no route"},
        ModelCase{"BlockBeatsAllow", {}, false, {},
                  {rule("allow", {"action=allow"}), rule("block", {"action=block", "remoteip=93.184.216.0/24"})}, {},
                  browserTo("93.184.216.34"), "blocked"},
        ModelCase{"AllowBeatsThePolicy", {}, false, {}, {rule("lan", {"action=allow", "remoteip=LocalSubnet"})},
                  "blockinbound,blockoutbound", browserTo("192.168.1.50", 9100), "Ethernet"},
        ModelCase{"ThePolicyDecidesWhatNoRuleMatches", {}, false, {},
                  {rule("lan", {"action=allow", "remoteip=LocalSubnet"})}, "blockinbound,blockoutbound",
                  browserTo("93.184.216.34"), "blocked"},
        ModelCase{"RangesAndListsOfAddresses", {}, false, {},
                  {rule("block", {"action=block", "remoteip=10.0.0.1,93.184.216.30-93.184.216.40"})}, {},
                  browserTo("93.184.216.34"), "blocked"},
        ModelCase{"RangeEndsBound", {}, false, {}, {rule("block", {"action=block", "remoteip=93.184.216.35-93.184.216.40"})},
                  {}, browserTo("93.184.216.34"), "Ethernet"},
        ModelCase{"KeywordDnsNamesTheAdaptersResolvers", {}, false, {}, {rule("block", {"action=block", "remoteip=DNS"})},
                  {}, dns("fd00::1"), "blocked"},
        ModelCase{"KeywordDefaultGateway", {}, false, {}, {rule("block", {"action=block", "remoteip=DefaultGateway"})}, {},
                  browserTo("192.168.1.1", 80), "blocked"},
        ModelCase{"KeywordDhcp", {}, false, {}, {rule("block", {"action=block", "remoteip=DHCP"})}, {},
                  browserTo("192.168.1.1", 80), "blocked"},
        ModelCase{"LocalSubnetHoldsLinkLocalIpv6", {}, false, {}, {rule("lan", {"action=allow", "remoteip=LocalSubnet"})},
                  "blockinbound,blockoutbound", dns("fe80::1"), "Ethernet"},
        ModelCase{"TheLocalAddressOfTheTunnel", {}, true, kHalfDefaults,
                  {rule("tunnel", {"action=allow", "localip=10.0.85.2"})}, "blockinbound,blockoutbound",
                  browserTo("93.184.216.34"), "wintun"},
        ModelCase{"ProtocolAndPortMustBothMatch", {}, false, {},
                  {rule("dns", {"action=block", "protocol=UDP", "remoteport=53,853"})}, {},
                  browserTo("192.168.1.1", 53, "tcp"), "Ethernet"},
        ModelCase{"PortListMatches", {}, false, {}, {rule("dns", {"action=block", "protocol=TCP", "remoteport=53,853"})},
                  {}, browserTo("8.8.8.8", 853), "blocked"},
        ModelCase{"ProgramRules", {}, false, {}, {rule("browser", {"action=allow", "program=%ProgramFiles%\\Browser\\browser.exe"})},
                  "blockinbound,blockoutbound", browserTo("93.184.216.34"), "Ethernet"},
        ModelCase{"TheDnsClientGetsOutUnderABlockPolicy", {}, false, {}, {}, "blockinbound,blockoutbound",
                  dns("192.168.1.1"), "Ethernet"},
        ModelCase{"OnlyTheDnsClientService", {}, false, {}, {}, "blockinbound,blockoutbound",
                  browserTo("192.168.1.1", 53, "udp"), "blocked"},
        ModelCase{"TheDhcpClientGetsOutUnderABlockPolicy", {}, false, {}, {}, "blockinbound,blockoutbound",
                  Flow{"C:\\Windows\\system32\\svchost.exe", "dhcp", "udp", QHostAddress("192.168.1.1"), 67, 68},
                  "Ethernet"},
        ModelCase{"ProfileOfTheRule", "own_firewall_policy", false, {}, {}, {}, browserTo("93.184.216.34"), "Ethernet"},
        ModelCase{"TheActiveProfilesPolicy", "own_firewall_policy", false, {}, {}, {},
                  Flow{"C:\\Windows\\System32\\spoolsv.exe", {}, "tcp", QHostAddress("93.184.216.34"), 443, 0},
                  "blocked"}),
    [](const ::testing::TestParamInfo<ModelCase> &info) { return std::string(info.param.name); });

TEST(WindowsModelNames, AQueryGoesToEveryAdaptersResolver)
{
    StandinEnv env;
    const WindowsNetworkModel home(WindowsMachine::load(env.stateDir()));
    EXPECT_EQ(home.nameQueryReaches(),
              (QStringList{"192.168.1.1@Ethernet", "fe80::1@Ethernet", "fd00::1@Ethernet"}));
    env.setMachine(StandinEnv::machineFixture("wifi_and_ethernet"));
    const WindowsNetworkModel twoAdapters(WindowsMachine::load(env.stateDir()));
    EXPECT_EQ(twoAdapters.nameQueryReaches(),
              (QStringList{"192.168.1.1@Ethernet", "192.168.0.1@Wi-Fi", "fe80::1@Wi-Fi"}));
}

} // namespace
