// The model of Windows' routing and filtering decisions that the leak checks
// ask: each case a machine, what the tools and the client added, and one
// connection.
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
    // Filters of the filtering platform (wfp.json's form).
    QJsonArray filters = {};
    // "on", "off" or "ignored".
    QString firewall = QStringLiteral("on");
};

void PrintTo(const ModelCase &modelCase, std::ostream *out)
{
    *out << modelCase.name;
}

class WindowsModel : public ::testing::TestWithParam<ModelCase> {};

// The start time of this process, as the stand-in platform records a
// session's owner.
QString ownStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    return QString::fromLatin1(text.mid(text.lastIndexOf(')') + 2).split(' ').value(19));
}

// Writes what the tools and the client would have left in the state
// folder: "route add" arguments, the filters and their sessions, and the
// bridge's marker (this process stands in for the running bridge); and the
// machine with the user's rules and a policy for every profile.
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
    QJsonObject machine =
        modelCase.machine.isEmpty() ? WindowsMachine::homeWired() : StandinEnv::machineFixture(modelCase.machine);
    QJsonArray rules = machine.value("rules").toArray();
    for (const QStringList &rule : modelCase.rules)
        rules << QJsonArray::fromStringList(rule);
    machine.insert("rules", rules);
    if (!modelCase.policy.isEmpty())
        machine.insert(
            "policies",
            QJsonObject{{"domain", modelCase.policy}, {"private", modelCase.policy}, {"public", modelCase.policy}});
    machine.insert("firewall", modelCase.firewall);
    env.setMachine(machine);
    QFile wfp(QDir(env.stateDir()).filePath("wfp.json"));
    ASSERT_TRUE(wfp.open(QIODevice::WriteOnly));
    wfp.write(
        QJsonDocument(
            QJsonObject{
                {"filters", modelCase.filters},
                {"sessions",
                 QJsonObject{{"live", QJsonObject{{"pid", QCoreApplication::applicationPid()}, {"start", ownStart()}}},
                             {"ended", QJsonObject{{"pid", 999999999}, {"start", "1"}}}}},
            })
            .toJson());
    QJsonObject state{{"routes", routes}};
    state.insert(
        "interfaces",
        QJsonObject{{"wintun", QJsonObject{{"address", "10.0.85.2"}, {"mask", "255.255.255.0"}, {"dns", "1.1.1.1"}}}});
    QFile file(QDir(env.stateDir()).filePath("state.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(state).toJson());
    if (modelCase.bridge) {
        QDir(env.stateDir()).mkpath("procs");
        QFile marker(QDir(env.stateDir())
                         .filePath(QStringLiteral("procs/tun2socks.%1").arg(QCoreApplication::applicationPid())));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write(
            QJsonDocument(QJsonObject{{"pid", QCoreApplication::applicationPid()}, {"adapter", true}}).toJson());
    }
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

// A filter in a sublayer ("ours" unless named), persistent unless it
// belongs to the session named.
QJsonObject filter(const char *name, const char *action, int weight, const QJsonObject &conditions = {},
                   const char *session = nullptr, const char *family = "ipv4", const char *sublayer = "ours")
{
    QJsonObject entry{{"name", name},          {"family", family},         {"action", action},
                      {"weight", weight},      {"conditions", conditions}, {"sublayer", sublayer},
                      {"persistent", !session}};
    if (session)
        entry.insert("session", session);
    return entry;
}

const QJsonObject kBlockAll = filter("blockAll", "block", 0);

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsModel,
    ::testing::Values(
        ModelCase{"DefaultRouteOfTheWiredPc", {}, false, {}, {}, {}, browserTo("93.184.216.34"), "Ethernet"},
        ModelCase{"LoopbackIsNeverFiltered",
                  {},
                  false,
                  {},
                  {rule("all", {"action=block"})},
                  {},
                  browserTo("127.0.0.1"),
                  "Loopback Pseudo-Interface 1"},
        ModelCase{
            "HalfDefaultsBeatTheDefaultRoute", {}, true, kHalfDefaults, {}, {}, browserTo("93.184.216.34"), "wintun"},
        ModelCase{"AHostRouteBeatsTheHalfDefaults",
                  {},
                  true,
                  kHalfDefaults + QStringList{"203.0.113.7 mask 255.255.255.255 192.168.1.1 metric 1"},
                  {},
                  {},
                  browserTo("203.0.113.7"),
                  "Ethernet"},
        ModelCase{"OnLinkSubnetBeatsTheHalfDefaults",
                  {},
                  true,
                  kHalfDefaults,
                  {},
                  {},
                  browserTo("192.168.1.50", 9100),
                  "Ethernet"},
        ModelCase{
            "RoutesOfAGoneAdapterAreIgnored", {}, false, kHalfDefaults, {}, {}, browserTo("93.184.216.34"), "Ethernet"},
        ModelCase{"LinkLocalIpv6StaysOnTheLink", {}, true, kHalfDefaults, {}, {}, dns("fe80::1"), "Ethernet"},
        ModelCase{"LowestRoutePlusInterfaceMetricWins",
                  "wifi_and_ethernet",
                  false,
                  {},
                  {},
                  {},
                  browserTo("93.184.216.34"),
                  "Wi-Fi"},
        ModelCase{"OnLinkDefaultRouteOfPppoe", "pppoe", false, {}, {}, {}, browserTo("93.184.216.34"), "Ростелеком"},
        ModelCase{"VirtualSwitchAdapterCarriesTheDefaultRoute",
                  "hyperv_vethernet",
                  false,
                  {},
                  {},
                  {},
                  browserTo("93.184.216.34"),
                  "vEthernet (External)"},
        ModelCase{"NoIpv6DefaultRouteMeansNoRoute",
                  "pppoe",
                  false,
                  {},
                  {},
                  {},
                  browserTo("2606:4700::6810:84e5"),
                  "no route"},
        ModelCase{"BlockBeatsAllow",
                  {},
                  false,
                  {},
                  {rule("allow", {"action=allow"}), rule("block", {"action=block", "remoteip=93.184.216.0/24"})},
                  {},
                  browserTo("93.184.216.34"),
                  "blocked"},
        ModelCase{"AllowBeatsThePolicy",
                  {},
                  false,
                  {},
                  {rule("lan", {"action=allow", "remoteip=LocalSubnet"})},
                  "blockinbound,blockoutbound",
                  browserTo("192.168.1.50", 9100),
                  "Ethernet"},
        ModelCase{"ThePolicyDecidesWhatNoRuleMatches",
                  {},
                  false,
                  {},
                  {rule("lan", {"action=allow", "remoteip=LocalSubnet"})},
                  "blockinbound,blockoutbound",
                  browserTo("93.184.216.34"),
                  "blocked"},
        ModelCase{"RangesAndListsOfAddresses",
                  {},
                  false,
                  {},
                  {rule("block", {"action=block", "remoteip=10.0.0.1,93.184.216.30-93.184.216.40"})},
                  {},
                  browserTo("93.184.216.34"),
                  "blocked"},
        ModelCase{"RangeEndsBound",
                  {},
                  false,
                  {},
                  {rule("block", {"action=block", "remoteip=93.184.216.35-93.184.216.40"})},
                  {},
                  browserTo("93.184.216.34"),
                  "Ethernet"},
        ModelCase{"KeywordDnsNamesTheAdaptersResolvers",
                  {},
                  false,
                  {},
                  {rule("block", {"action=block", "remoteip=DNS"})},
                  {},
                  dns("fd00::1"),
                  "blocked"},
        ModelCase{"KeywordDefaultGateway",
                  {},
                  false,
                  {},
                  {rule("block", {"action=block", "remoteip=DefaultGateway"})},
                  {},
                  browserTo("192.168.1.1", 80),
                  "blocked"},
        ModelCase{"KeywordDhcp",
                  {},
                  false,
                  {},
                  {rule("block", {"action=block", "remoteip=DHCP"})},
                  {},
                  browserTo("192.168.1.1", 80),
                  "blocked"},
        ModelCase{"LocalSubnetHoldsLinkLocalIpv6",
                  {},
                  false,
                  {},
                  {rule("lan", {"action=allow", "remoteip=LocalSubnet"})},
                  "blockinbound,blockoutbound",
                  dns("fe80::1"),
                  "Ethernet"},
        ModelCase{"TheLocalAddressOfTheTunnel",
                  {},
                  true,
                  kHalfDefaults,
                  {rule("tunnel", {"action=allow", "localip=10.0.85.2"})},
                  "blockinbound,blockoutbound",
                  browserTo("93.184.216.34"),
                  "wintun"},
        ModelCase{"ProtocolAndPortMustBothMatch",
                  {},
                  false,
                  {},
                  {rule("dns", {"action=block", "protocol=UDP", "remoteport=53,853"})},
                  {},
                  browserTo("192.168.1.1", 53, "tcp"),
                  "Ethernet"},
        ModelCase{"PortListMatches",
                  {},
                  false,
                  {},
                  {rule("dns", {"action=block", "protocol=TCP", "remoteport=53,853"})},
                  {},
                  browserTo("8.8.8.8", 853),
                  "blocked"},
        ModelCase{"ProgramRules",
                  {},
                  false,
                  {},
                  {rule("browser", {"action=allow", "program=%ProgramFiles%\\Browser\\browser.exe"})},
                  "blockinbound,blockoutbound",
                  browserTo("93.184.216.34"),
                  "Ethernet"},
        ModelCase{"TheDnsClientGetsOutUnderABlockPolicy",
                  {},
                  false,
                  {},
                  {},
                  "blockinbound,blockoutbound",
                  dns("192.168.1.1"),
                  "Ethernet"},
        ModelCase{"OnlyTheDnsClientService",
                  {},
                  false,
                  {},
                  {},
                  "blockinbound,blockoutbound",
                  browserTo("192.168.1.1", 53, "udp"),
                  "blocked"},
        ModelCase{"TheDhcpClientGetsOutUnderABlockPolicy",
                  {},
                  false,
                  {},
                  {},
                  "blockinbound,blockoutbound",
                  Flow{"C:\\Windows\\system32\\svchost.exe", "dhcp", "udp", QHostAddress("192.168.1.1"), 67, 68},
                  "Ethernet"},
        ModelCase{"ProfileOfTheRule", "own_firewall_policy", false, {}, {}, {}, browserTo("93.184.216.34"), "Ethernet"},
        ModelCase{"TheActiveProfilesPolicy",
                  "own_firewall_policy",
                  false,
                  {},
                  {},
                  {},
                  Flow{"C:\\Windows\\System32\\spoolsv.exe", {}, "tcp", QHostAddress("93.184.216.34"), 443, 0},
                  "blocked"},
        ModelCase{"AFilterBlockBeatsAnAllowRuleOfTheFirewall",
                  {},
                  false,
                  {},
                  {rule("browser", {"action=allow", "program=%ProgramFiles%\\Browser\\browser.exe"})},
                  {},
                  browserTo("93.184.216.34"),
                  "blocked",
                  {kBlockAll}},
        ModelCase{"AFilterPermitLosesToABlockRuleOfTheFirewall",
                  {},
                  false,
                  {},
                  {rule("block", {"action=block", "remoteip=93.184.216.0/24"})},
                  {},
                  browserTo("93.184.216.34"),
                  "blocked",
                  {filter("permitAll", "permit", 15)}},
        ModelCase{"APermitInOneSublayerLosesToABlockInAnother",
                  {},
                  false,
                  {},
                  {},
                  {},
                  browserTo("93.184.216.34"),
                  "blocked",
                  {filter("permitAll", "permit", 15), filter("theirs", "block", 0, {}, nullptr, "ipv4", "theirs")}},
        ModelCase{"WithinASublayerTheHeaviestFilterDecides",
                  {},
                  false,
                  {},
                  {},
                  {},
                  browserTo("192.168.1.50", 9100),
                  "Ethernet",
                  {kBlockAll, filter("permitLan", "permit", 10, {{"remote_addresses", QJsonArray{"192.168.0.0/16"}}})}},
        ModelCase{"FiltersHoldWithTheFirewallOff",
                  {},
                  false,
                  {},
                  {},
                  {},
                  browserTo("93.184.216.34"),
                  "blocked",
                  {kBlockAll},
                  "off"},
        ModelCase{"AFirewallThatIgnoresItsRulesBlocksNothing",
                  {},
                  false,
                  {},
                  {rule("all", {"action=block"})},
                  "blockinbound,blockoutbound",
                  browserTo("93.184.216.34"),
                  "Ethernet",
                  {},
                  "ignored"},
        ModelCase{"ALiveSessionsFiltersHold",
                  {},
                  false,
                  {},
                  {},
                  {},
                  browserTo("93.184.216.34"),
                  "blocked",
                  {filter("blockAll", "block", 0, {}, "live")}},
        ModelCase{"AnEndedSessionsFiltersAreGone",
                  {},
                  false,
                  {},
                  {},
                  {},
                  browserTo("93.184.216.34"),
                  "Ethernet",
                  {filter("blockAll", "block", 0, {}, "ended")}},
        ModelCase{"AFilterOfTheOtherFamilyDoesNotMatch",
                  {},
                  false,
                  {},
                  {},
                  {},
                  browserTo("93.184.216.34"),
                  "Ethernet",
                  {filter("blockAll", "block", 0, {}, nullptr, "ipv6")}},
        ModelCase{"ByApplicationId",
                  {},
                  false,
                  {},
                  {},
                  {},
                  browserTo("93.184.216.34"),
                  "Ethernet",
                  {kBlockAll, filter("permitOwnPrograms", "permit", 13, {{"programs", QJsonArray{kBrowser}}})}},
        ModelCase{"ByInterface",
                  {},
                  true,
                  kHalfDefaults,
                  {},
                  {},
                  browserTo("93.184.216.34"),
                  "wintun",
                  {kBlockAll, filter("permitTunInterface", "permit", 14, {{"interface", 45}})}},
        ModelCase{"ByInterfaceOnlyThatOne",
                  {},
                  true,
                  kHalfDefaults,
                  {},
                  {},
                  dns("192.168.1.1"),
                  "blocked",
                  {kBlockAll, filter("permitTunInterface", "permit", 14, {{"interface", 45}})}},
        ModelCase{"ByProtocolAndPorts",
                  {},
                  false,
                  {},
                  {},
                  {},
                  browserTo("192.168.1.1", 53, "udp"),
                  "blocked",
                  {filter("blockDns", "block", 11,
                          {{"protocols", QJsonArray{17, 6}}, {"remote_ports", QJsonArray{QJsonArray{53, 53}}}})}},
        ModelCase{"ByIcmpType",
                  {},
                  false,
                  {},
                  {},
                  {},
                  Flow{"C:\\Windows\\system32\\svchost.exe", {}, "icmpv6", QHostAddress("ff02::2"), 0, 0, 133},
                  "Ethernet",
                  {filter("blockAll", "block", 0, {}, nullptr, "ipv6"),
                   filter("permitNdp", "permit", 12,
                          {{"protocols", QJsonArray{58}}, {"icmp_types", QJsonArray{133, 137}}}, nullptr, "ipv6")}},
        ModelCase{"AnotherIcmpTypeStaysBlocked",
                  {},
                  false,
                  {},
                  {},
                  {},
                  Flow{"C:\\Windows\\system32\\svchost.exe", {}, "icmpv6", QHostAddress("ff02::2"), 0, 0, 128},
                  "blocked",
                  {filter("blockAll", "block", 0, {}, nullptr, "ipv6"),
                   filter("permitNdp", "permit", 12,
                          {{"protocols", QJsonArray{58}}, {"icmp_types", QJsonArray{133, 137}}}, nullptr, "ipv6")}}),
    [](const ::testing::TestParamInfo<ModelCase> &info) { return std::string(info.param.name); });

TEST(WindowsModelNames, AQueryGoesToEveryAdaptersResolver)
{
    StandinEnv env;
    const WindowsNetworkModel home(WindowsMachine::load(env.stateDir()));
    EXPECT_EQ(home.nameQueryReaches(), (QStringList{"192.168.1.1@Ethernet", "fe80::1@Ethernet", "fd00::1@Ethernet"}));
    env.setMachine(StandinEnv::machineFixture("wifi_and_ethernet"));
    const WindowsNetworkModel twoAdapters(WindowsMachine::load(env.stateDir()));
    EXPECT_EQ(twoAdapters.nameQueryReaches(),
              (QStringList{"192.168.1.1@Ethernet", "192.168.0.1@Wi-Fi", "fe80::1@Wi-Fi"}));
}

} // namespace
