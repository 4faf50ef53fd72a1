// Pure parts of the tunnel engine: address tests, the adapter listing,
// bypass lists, firewall command lists, connected time and speeds.
#include "windows/desktop_dns_guard.h"
#include "windows/desktop_ipv6_guard.h"
#include "windows/desktop_kill_switch.h"
#include "windows/desktop_routes.h"
#include "windows/desktop_tun.h"
#include "windows/desktop_xray_tunnel.h"
#include "windows/firewall_address_ranges.h"
#include "windows/network_journal.h"
#include "windows/stats_sampler.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qrion;

TEST(DesktopRoutes, IsIpLiteral)
{
    const QList<std::pair<QString, bool>> cases{
        {"10.0.0.1", true}, {" 192.168.1.1 ", true}, {"::1", true}, {"2001:db8::1", true}, {"a:b", false},
        {"1.2.3.4:443", false}, {"[::1]", false},
        {"", false}, {"  ", false}, {"1.2.3", false}, {"1.2.3.4.5", false}, {"1.2.3.256", false},
        {"1.2.3.0001", false}, {"1.2.3.", false}, {"1.2.3.x", false}, {"example.com", false}, {"1.2.3.-1", false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(DesktopRoutes::isIpLiteral(text), expected) << text.toStdString();
    // What `route` takes as a destination.
    for (const auto &[text, expected] : QList<std::pair<QString, bool>>{{"10.0.0.1", true}, {"::1", false}, {"a:b", false}})
        EXPECT_EQ(DesktopRoutes::isIpv4Literal(text), expected) << text.toStdString();
}

TEST(DesktopTun, ParseWintunInterface)
{
    const QString header = "\r\nIdx     Met         MTU          State                Name\r\n"
                           "---  ----------  ----------  ------------  ---------------------------\r\n";
    using Result = std::optional<DesktopTun::Interface>;
    const QList<std::pair<QString, Result>> cases{
        {header + " 45           5        1400  connected     wintun\r\n", DesktopTun::Interface{45, "wintun"}},
        {header + " 12  25  1500  connected  Ethernet\n  7  5  1400  connected  WINTUN  \n",
         DesktopTun::Interface{7, "WINTUN"}},
        {header + " 45           5        1400  connected     wintun 2\r\n", std::nullopt},
        {"  9 5 1400 connected wintun\r  10 5 1400 connected wintun", DesktopTun::Interface{9, "wintun"}},
        {header, std::nullopt},
        {"", std::nullopt},
        {"45 5 1400 wintun", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(DesktopTun::parseWintunInterface(text), expected) << text.toStdString();
}

TEST(DesktopRoutes, ProxyHostsPinningAndBypassTargets)
{
    const auto config = nlohmann::ordered_json::parse(R"({"outbounds":[
        {"protocol":"vless","settings":{"vnext":[{"address":"node.example","port":443},{"address":"1.2.3.4"}]}},
        {"protocol":"shadowsocks","settings":{"servers":[{"address":"1.2.3.4"},{"address":"gone.example"},{"port":1}]}},
        {"protocol":"freedom","settings":{"vnext":[{"address":"9.9.9.9"}]}},
        {"protocol":"vless","settings":"broken"}]})");
    EXPECT_EQ(DesktopRoutes::proxyHosts(config), (QStringList{"node.example", "1.2.3.4", "gone.example"}));

    const QHash<QString, QString> resolved{{"node.example", " 5.6.7.8 "}, {"gone.example", ""}};
    EXPECT_EQ(DesktopRoutes::bypassTargets({"node.example", "1.2.3.4", "gone.example", "1.2.3.4"}, resolved),
              (QStringList{"5.6.7.8", "1.2.3.4"}));
    // Two names resolving to one address are routed once.
    EXPECT_EQ(DesktopRoutes::bypassTargets({"a", "b"}, {{"a", "5.6.7.8"}, {"b", "5.6.7.8"}}), QStringList{"5.6.7.8"});

    auto pinned = nlohmann::ordered_json::parse(
        R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"node.example","port":443}]}}],"z":1})");
    DesktopRoutes::pinHosts(pinned, {{"node.example", "5.6.7.8"}, {"other", ""}});
    EXPECT_EQ(pinned.dump(), R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"5.6.7.8","port":443}]}}],"z":1})");
}

namespace {

const QStringList kDefaultPolicies(3, QStringLiteral("blockinbound,allowoutbound"));
const QString kAllIpv6ButLoopback = QStringLiteral("::-::,::2-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");

QStringList deleteRule(const QString &name)
{
    return {"advfirewall", "firewall", "delete", "rule", "name=" + name};
}

} // namespace

TEST(DesktopKillSwitch, EngageCommands)
{
    QList<QStringList> prefix;
    for (const char *name : {"Qrion-KS Loopback", "Qrion-KS LocalSubnet", "Qrion-KS Nodes", "Qrion-KS Tunnel", "Qrion-KS DNS"})
        prefix << deleteRule(name);
    prefix << QStringList{"advfirewall", "firewall", "add", "rule", "name=Qrion-KS Loopback", "dir=out", "action=allow",
                          "remoteip=127.0.0.1", "profile=any"};
    prefix << QStringList{"advfirewall", "firewall", "add", "rule", "name=Qrion-KS LocalSubnet", "dir=out",
                          "action=allow", "remoteip=LocalSubnet", "profile=any"};
    // What goes through the tunnel leaves with the tunnel's address; name
    // queries leave only that way.
    QList<QStringList> suffix{{"advfirewall", "firewall", "add", "rule", "name=Qrion-KS Tunnel", "dir=out",
                               "action=allow", "localip=10.0.85.2", "profile=any"}};
    for (const char *protocol : {"protocol=UDP", "protocol=TCP"}) {
        suffix << QStringList{"advfirewall", "firewall", "add", "rule", "name=Qrion-KS DNS", "dir=out", "action=block",
                              protocol, "remoteport=53,853",
                              "localip=0.0.0.0-10.0.85.1,10.0.85.3-255.255.255.255," + kAllIpv6ButLoopback,
                              "profile=any"};
    }
    const QStringList policy{"advfirewall", "set", "allprofiles", "firewallpolicy", "blockinbound,blockoutbound"};
    const auto nodes = [](const QString &list) {
        return QStringList{"advfirewall", "firewall", "add", "rule", "name=Qrion-KS Nodes", "dir=out", "action=allow",
                           "remoteip=" + list, "profile=any"};
    };
    const QList<std::pair<QStringList, QList<QStringList>>> cases{
        {{}, prefix + suffix + QList<QStringList>{policy}},
        {{"node.example", "other.example"}, prefix + suffix + QList<QStringList>{policy}},
        {{"1.2.3.4", "5.6.7.8", "1.2.3.4"}, prefix + QList<QStringList>{nodes("1.2.3.4,5.6.7.8")} + suffix + QList<QStringList>{policy}},
        {{"2001:db8::1", "name", "1.2.3.4"},
         prefix + QList<QStringList>{nodes("2001:db8::1,1.2.3.4")} + suffix + QList<QStringList>{policy}},
    };
    for (const auto &[addresses, expected] : cases)
        EXPECT_EQ(DesktopKillSwitch::engageCommands(addresses, kDefaultPolicies), expected)
            << addresses.join(',').toStdString();

    // Each profile keeps its own inbound setting.
    const QList<QStringList> own = DesktopKillSwitch::engageCommands(
        {}, {"blockinbound,allowoutbound", "allowinbound,allowoutbound", "blockinboundalways,blockoutbound"});
    EXPECT_EQ(own.mid(own.size() - 3),
              (QList<QStringList>{
                  {"advfirewall", "set", "domainprofile", "firewallpolicy", "blockinbound,blockoutbound"},
                  {"advfirewall", "set", "privateprofile", "firewallpolicy", "allowinbound,blockoutbound"},
                  {"advfirewall", "set", "publicprofile", "firewallpolicy", "blockinboundalways,blockoutbound"},
              }));
}

TEST(DesktopKillSwitch, DisengagePutsBackWhatItRemembered)
{
    QList<QStringList> deletes;
    for (const char *name : {"Qrion-KS Loopback", "Qrion-KS LocalSubnet", "Qrion-KS Nodes", "Qrion-KS Tunnel", "Qrion-KS DNS"})
        deletes << deleteRule(name);
    const QList<QStringList> restore{{"advfirewall", "set", "allprofiles", "firewallpolicy", "blockinbound,allowoutbound"}};
    EXPECT_EQ(DesktopKillSwitch::disengageCommands(kDefaultPolicies), restore + deletes);
    const QStringList own{"blockinbound,allowoutbound", "allowinbound,allowoutbound", "blockinbound,blockoutbound"};
    EXPECT_EQ(DesktopKillSwitch::disengageCommands(own),
              (QList<QStringList>{
                  {"advfirewall", "set", "domainprofile", "firewallpolicy", "blockinbound,allowoutbound"},
                  {"advfirewall", "set", "privateprofile", "firewallpolicy", "allowinbound,allowoutbound"},
                  {"advfirewall", "set", "publicprofile", "firewallpolicy", "blockinbound,blockoutbound"},
              }) + deletes);
    // Nothing remembered: the policy is the user's and stays.
    EXPECT_EQ(DesktopKillSwitch::disengageCommands(std::nullopt), deletes);
}

TEST(DesktopKillSwitch, ParsePolicies)
{
    const QString english = "\r\nDomain Profile Settings: \r\n-----\r\nFirewall Policy                       "
                            "BlockInbound,AllowOutbound\r\n\r\nPrivate Profile Settings: \r\n-----\r\n"
                            "Firewall Policy                       AllowInbound,AllowOutbound\r\n\r\n"
                            "Public Profile Settings: \r\n-----\r\nFirewall Policy                       "
                            "BlockInboundAlways,BlockOutbound\r\nOk.\r\n\r\n";
    const QString russian = "Параметры профиля домена:\r\nПолитика брандмауэра   BlockInbound,AllowOutbound\r\n"
                            "Параметры частного профиля:\r\nПолитика брандмауэра   BlockInbound,AllowOutbound\r\n"
                            "Параметры общего профиля:\r\nПолитика брандмауэра   BlockInbound,AllowOutbound\r\nОК.\r\n";
    const QList<std::pair<QString, std::optional<QStringList>>> cases{
        {english, QStringList{"blockinbound,allowoutbound", "allowinbound,allowoutbound", "blockinboundalways,blockoutbound"}},
        {russian, kDefaultPolicies},
        {"The following command was not found: advfirewall show.\r\n", std::nullopt},
        {"Firewall Policy  BlockInbound,AllowOutbound\r\nFirewall Policy  BlockInbound,AllowOutbound\r\n", std::nullopt},
    };
    for (const auto &[output, expected] : cases)
        EXPECT_EQ(DesktopKillSwitch::parsePolicies(output), expected) << output.toStdString();
}

TEST(DesktopLeakGuards, Ipv6AndDnsCommands)
{
    EXPECT_EQ(DesktopIpv6Guard::engageCommands({"1.2.3.4"}),
              (QList<QStringList>{
                  {"advfirewall", "firewall", "delete", "rule", "name=Qrion IPv6 leak block"},
                  {"advfirewall", "firewall", "add", "rule", "name=Qrion IPv6 leak block", "dir=out", "action=block",
                   "remoteip=" + kAllIpv6ButLoopback, "profile=any"},
              }));
    // An IPv6 node stays reachable.
    EXPECT_EQ(DesktopIpv6Guard::engageCommands({"2001:db8::7"}).at(1).at(7),
              "remoteip=::-::,::2-2001:db8::6,2001:db8::8-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
    EXPECT_EQ(DesktopIpv6Guard::disengageCommand(), deleteRule("Qrion IPv6 leak block"));

    QList<QStringList> dns{deleteRule("Qrion DNS guard")};
    for (const char *protocol : {"protocol=UDP", "protocol=TCP"}) {
        dns << QStringList{"advfirewall", "firewall", "add", "rule", "name=Qrion DNS guard", "dir=out", "action=block",
                           protocol, "remoteport=53,853",
                           "remoteip=0.0.0.0-1.1.1.0,1.1.1.2-255.255.255.255," + kAllIpv6ButLoopback, "profile=any"};
    }
    EXPECT_EQ(DesktopDnsGuard::engageCommands(), dns);
    EXPECT_EQ(DesktopDnsGuard::disengageCommand(), deleteRule("Qrion DNS guard"));
}

TEST(FirewallAddressRanges, AllExcept)
{
    using Family = QAbstractSocket::NetworkLayerProtocol;
    const QList<std::tuple<QList<QHostAddress>, Family, QStringList>> cases{
        {{}, QAbstractSocket::IPv4Protocol, {"0.0.0.0-255.255.255.255"}},
        {{QHostAddress("1.1.1.1")}, QAbstractSocket::IPv4Protocol, {"0.0.0.0-1.1.1.0", "1.1.1.2-255.255.255.255"}},
        {{QHostAddress("255.255.255.255"), QHostAddress("0.0.0.0"), QHostAddress("::1")}, QAbstractSocket::IPv4Protocol,
         {"0.0.0.1-255.255.255.254"}},
        {{QHostAddress("10.0.0.2"), QHostAddress("10.0.0.1"), QHostAddress("10.0.0.2")}, QAbstractSocket::IPv4Protocol,
         {"0.0.0.0-10.0.0.0", "10.0.0.3-255.255.255.255"}},
        {{QHostAddress("::1")}, QAbstractSocket::IPv6Protocol, {"::-::", "::2-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"}},
    };
    for (const auto &[except, family, expected] : cases)
        EXPECT_EQ(FirewallAddressRanges::allExcept(except, family), expected);
}

TEST(DesktopRouteRepin, GatewayOfTheDefaultRoute)
{
    using Gateway = DesktopRouteRepin::Gateway;
    const QList<std::pair<QString, std::optional<Gateway>>> cases{
        {"192.168.1.1 12\r\n", Gateway{"192.168.1.1", 12}},
        {"0.0.0.0 23", Gateway{"0.0.0.0", 23}},
        {"", std::nullopt},
        {"192.168.1.1\r\n", std::nullopt},
        {"fe80::1 12", std::nullopt},
        {"192.168.1.1 0", std::nullopt},
        {"192.168.1.1 12 7", std::nullopt},
        {"gateway 12", std::nullopt},
    };
    for (const auto &[output, expected] : cases)
        EXPECT_EQ(DesktopRouteRepin::parseGateway(output), expected) << output.toStdString();
    EXPECT_EQ(DesktopRouteRepin::addCommand("203.0.113.7", Gateway{"0.0.0.0", 23}),
              (QStringList{"add", "203.0.113.7", "mask", "255.255.255.255", "0.0.0.0", "metric", "1", "if", "23"}));
}

TEST(NetworkJournal, KeepsOnlyWhatTheEngineWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/network-journal.json");
    NetworkJournal journal(path);
    EXPECT_TRUE(journal.routes().isEmpty());
    EXPECT_FALSE(journal.firewallPolicies());

    const QStringList host{"add", "203.0.113.7", "mask", "255.255.255.255", "192.168.1.1", "metric", "1", "if", "12"};
    const QStringList half{"add", "0.0.0.0", "mask", "128.0.0.0", "10.0.85.1", "metric", "1", "if", "45"};
    journal.addRoutes({host, half, host});
    journal.setFirewallPolicies(kDefaultPolicies);
    EXPECT_EQ(NetworkJournal(path).routes(), (QList<QStringList>{host, half}));
    EXPECT_EQ(NetworkJournal(path).firewallPolicies(), kDefaultPolicies);

    const QStringList moved{"add", "203.0.113.7", "mask", "255.255.255.255", "10.20.0.1", "metric", "1", "if", "12"};
    journal.replaceRoute(host, moved);
    EXPECT_EQ(journal.routes(), (QList<QStringList>{half, moved}));
    journal.clearRoutes();
    journal.clearFirewallPolicies();
    EXPECT_FALSE(QFile::exists(path));

    // What another program wrote there decides nothing.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"routes":[["add","node.example","mask","255.255.255.255","192.168.1.1"],)"
               R"(["delete","0.0.0.0"],["add","1.2.3.4","mask","255.255.255.255","192.168.1.1","metric","1 & calc"]],)"
               R"("firewall_policies":["allowinbound,allowoutbound","x","y"]})");
    file.close();
    EXPECT_TRUE(NetworkJournal(path).routes().isEmpty());
    EXPECT_FALSE(NetworkJournal(path).firewallPolicies());
}

TEST(DesktopXrayTunnel, FormatDuration)
{
    using std::chrono::milliseconds;
    const QList<std::pair<milliseconds, QString>> cases{
        {milliseconds(0), "00:00:00"},       {milliseconds(999), "00:00:00"},
        {milliseconds(3'725'000), "01:02:05"}, {milliseconds(360'000'000), "100:00:00"},
        {milliseconds(86'399'000), "23:59:59"}, {milliseconds(86'400'000), "24:00:00"},
    };
    for (const auto &[duration, expected] : cases)
        EXPECT_EQ(StatsSampler::formatDuration(duration), expected);
}

TEST(DesktopXrayTunnel, SpeedArithmetic)
{
    struct Case {
        qint64 previous, current, intervalMs;
        std::optional<qint64> expected;
    };
    const QList<Case> cases{
        {0, 3000, 1500, 2000},   // two samples 1.5 s apart
        {0, 5, 2000, 3},         // 2.5 rounds away from zero
        {0, 3, 2000, 2},         // 1.5 as well
        {10, 11, 3000, 0},       // 0.33 rounds down
        {100, 50, 1000, 0},      // a counter that went back is no speed
        {0, 1000, 0, 0},         // no positive interval
        {0, 1000, -5, 0},
        {std::numeric_limits<qint64>::min() / 2, std::numeric_limits<qint64>::max() / 2, 1, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatsSampler::speed(c.previous, c.current, c.intervalMs), c.expected)
            << c.previous << " " << c.current << " " << c.intervalMs;
}
