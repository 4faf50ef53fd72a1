// Pure parts of the tunnel engine: address tests, the adapter listing,
// bypass lists, firewall command lists, connected time and speeds.
#include "windows/desktop_ipv6_guard.h"
#include "windows/desktop_kill_switch.h"
#include "windows/desktop_routes.h"
#include "windows/desktop_tun.h"
#include "windows/desktop_xray_tunnel.h"
#include "windows/stats_sampler.h"

#include <gtest/gtest.h>

using namespace qrion;

TEST(DesktopRoutes, IsIpLiteral)
{
    const QList<std::pair<QString, bool>> cases{
        {"10.0.0.1", true}, {" 192.168.1.1 ", true}, {"::1", true}, {"2001:db8::1", true}, {"a:b", true},
        {"", false}, {"  ", false}, {"1.2.3", false}, {"1.2.3.4.5", false}, {"1.2.3.256", false},
        {"1.2.3.0001", false}, {"1.2.3.", false}, {"1.2.3.x", false}, {"example.com", false}, {"1.2.3.-1", false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(DesktopRoutes::isIpLiteral(text), expected) << text.toStdString();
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

    const QString pinned = DesktopRoutes::pinHosts(
        R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"node.example","port":443}]}}],"z":1})",
        {{"node.example", "5.6.7.8"}, {"other", ""}});
    EXPECT_EQ(pinned, R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"5.6.7.8","port":443}]}}],"z":1})");
}

TEST(DesktopKillSwitch, EngageCommands)
{
    const QList<QStringList> prefix{
        {"advfirewall", "firewall", "delete", "rule", "name=Qrion-KS Loopback"},
        {"advfirewall", "firewall", "delete", "rule", "name=Qrion-KS LocalSubnet"},
        {"advfirewall", "firewall", "delete", "rule", "name=Qrion-KS Nodes"},
        {"advfirewall", "firewall", "add", "rule", "name=Qrion-KS Loopback", "dir=out", "action=allow",
         "remoteip=127.0.0.1", "profile=any"},
        {"advfirewall", "firewall", "add", "rule", "name=Qrion-KS LocalSubnet", "dir=out", "action=allow",
         "remoteip=LocalSubnet", "profile=any"},
    };
    const QStringList policy{"advfirewall", "set", "allprofiles", "firewallpolicy", "blockinbound,blockoutbound"};
    const auto nodes = [](const QString &list) {
        return QStringList{"advfirewall", "firewall", "add", "rule", "name=Qrion-KS Nodes", "dir=out", "action=allow",
                           "remoteip=" + list, "profile=any"};
    };
    const QList<std::pair<QStringList, QList<QStringList>>> cases{
        {{}, prefix + QList<QStringList>{policy}},
        {{"node.example", "other.example"}, prefix + QList<QStringList>{policy}},
        {{"1.2.3.4", "5.6.7.8", "1.2.3.4"}, prefix + QList<QStringList>{nodes("1.2.3.4,5.6.7.8"), policy}},
        {{"2001:db8::1", "name", "1.2.3.4"}, prefix + QList<QStringList>{nodes("2001:db8::1,1.2.3.4"), policy}},
    };
    for (const auto &[addresses, expected] : cases)
        EXPECT_EQ(DesktopKillSwitch::engageCommands(addresses), expected) << addresses.join(',').toStdString();
}

TEST(DesktopKillSwitch, DisengageAndIpv6GuardCommands)
{
    EXPECT_EQ(DesktopKillSwitch::disengageCommands(),
              (QList<QStringList>{
                  {"advfirewall", "set", "allprofiles", "firewallpolicy", "blockinbound,allowoutbound"},
                  {"advfirewall", "firewall", "delete", "rule", "name=Qrion-KS Loopback"},
                  {"advfirewall", "firewall", "delete", "rule", "name=Qrion-KS LocalSubnet"},
                  {"advfirewall", "firewall", "delete", "rule", "name=Qrion-KS Nodes"},
              }));
    EXPECT_EQ(DesktopIpv6Guard::engageCommands(),
              (QList<QStringList>{
                  {"advfirewall", "firewall", "delete", "rule", "name=Qrion IPv6 leak block"},
                  {"advfirewall", "firewall", "add", "rule", "name=Qrion IPv6 leak block", "dir=out", "action=block",
                   "remoteip=2000::/3", "profile=any"},
              }));
    EXPECT_EQ(DesktopIpv6Guard::disengageCommand(),
              (QStringList{"advfirewall", "firewall", "delete", "rule", "name=Qrion IPv6 leak block"}));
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
