// Pure parts of the tunnel engine: address tests, the adapter listing,
// bypass lists, firewall command lists, connected time and speeds.
#include "windows/desktop_dns_guard.h"
#include "windows/desktop_ipv6_guard.h"
#include "windows/desktop_kill_switch.h"
#include "windows/desktop_routes.h"
#include "windows/desktop_tun.h"
#include "windows/desktop_xray_tunnel.h"
#include "windows/firewall_address_ranges.h"
#include "windows/ip_config.h"
#include "windows/network_journal.h"
#include "windows/route_record.h"
#include "windows/stats_sampler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qrion;

TEST(DesktopRoutes, IsIpLiteral)
{
    const QList<std::pair<QString, bool>> cases{
        {"10.0.0.1", true},    {" 192.168.1.1 ", true}, {"::1", true},        {"2001:db8::1", true},
        {"a:b", false},        {"1.2.3.4:443", false},  {"[::1]", false},     {"", false},
        {"  ", false},         {"1.2.3", false},        {"1.2.3.4.5", false}, {"1.2.3.256", false},
        {"1.2.3.0001", false}, {"1.2.3.", false},       {"1.2.3.x", false},   {"example.com", false},
        {"1.2.3.-1", false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(DesktopRoutes::isIpLiteral(text), expected) << text.toStdString();
    // What `route` takes as a destination.
    for (const auto &[text, expected] :
         QList<std::pair<QString, bool>>{{"10.0.0.1", true}, {"::1", false}, {"a:b", false}})
        EXPECT_EQ(DesktopRoutes::isIpv4Literal(text), expected) << text.toStdString();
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
    EXPECT_EQ(
        pinned.dump(),
        R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"5.6.7.8","port":443}]}}],"z":1})");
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
    for (const char *name :
         {"Qrion-KS Loopback", "Qrion-KS LocalSubnet", "Qrion-KS Nodes", "Qrion-KS Tunnel", "Qrion-KS DNS"})
        prefix << deleteRule(name);
    prefix << QStringList{
        "advfirewall",  "firewall",           "add",        "rule", "name=Qrion-KS Loopback", "dir=out",
        "action=allow", "remoteip=127.0.0.1", "profile=any"};
    prefix << QStringList{
        "advfirewall",          "firewall",   "add", "rule", "name=Qrion-KS LocalSubnet", "dir=out", "action=allow",
        "remoteip=LocalSubnet", "profile=any"};
    // What goes through the tunnel leaves with the tunnel's address; name
    // queries leave only that way.
    QList<QStringList> suffix{{"advfirewall", "firewall", "add", "rule", "name=Qrion-KS Tunnel", "dir=out",
                               "action=allow", "localip=10.0.85.2", "profile=any"}};
    for (const char *protocol : {"protocol=UDP", "protocol=TCP"}) {
        suffix << QStringList{"advfirewall",
                              "firewall",
                              "add",
                              "rule",
                              "name=Qrion-KS DNS",
                              "dir=out",
                              "action=block",
                              protocol,
                              "remoteport=53,853",
                              "localip=0.0.0.0-10.0.85.1,10.0.85.3-255.255.255.255," + kAllIpv6ButLoopback,
                              "profile=any"};
    }
    const QStringList policy{"advfirewall", "set", "allprofiles", "firewallpolicy", "blockinbound,blockoutbound"};
    const auto nodes = [](const QString &list) {
        return QStringList{"advfirewall",  "firewall",         "add",        "rule", "name=Qrion-KS Nodes", "dir=out",
                           "action=allow", "remoteip=" + list, "profile=any"};
    };
    const QList<std::pair<QStringList, QList<QStringList>>> cases{
        {{}, prefix + suffix + QList<QStringList>{policy}},
        {{"node.example", "other.example"}, prefix + suffix + QList<QStringList>{policy}},
        {{"1.2.3.4", "5.6.7.8", "1.2.3.4"},
         prefix + QList<QStringList>{nodes("1.2.3.4,5.6.7.8")} + suffix + QList<QStringList>{policy}},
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
    for (const char *name :
         {"Qrion-KS Loopback", "Qrion-KS LocalSubnet", "Qrion-KS Nodes", "Qrion-KS Tunnel", "Qrion-KS DNS"})
        deletes << deleteRule(name);
    const QList<QStringList> restore{
        {"advfirewall", "set", "allprofiles", "firewallpolicy", "blockinbound,allowoutbound"}};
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
        {english,
         QStringList{"blockinbound,allowoutbound", "allowinbound,allowoutbound", "blockinboundalways,blockoutbound"}},
        {russian, kDefaultPolicies},
        {"The following command was not found: advfirewall show.\r\n", std::nullopt},
        {"Firewall Policy  BlockInbound,AllowOutbound\r\nFirewall Policy  BlockInbound,AllowOutbound\r\n",
         std::nullopt},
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
        dns << QStringList{"advfirewall",
                           "firewall",
                           "add",
                           "rule",
                           "name=Qrion DNS guard",
                           "dir=out",
                           "action=block",
                           protocol,
                           "remoteport=53,853",
                           "remoteip=0.0.0.0-1.1.1.0,1.1.1.2-255.255.255.255," + kAllIpv6ButLoopback,
                           "profile=any"};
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
        {{QHostAddress("255.255.255.255"), QHostAddress("0.0.0.0"), QHostAddress("::1")},
         QAbstractSocket::IPv4Protocol,
         {"0.0.0.1-255.255.255.254"}},
        {{QHostAddress("10.0.0.2"), QHostAddress("10.0.0.1"), QHostAddress("10.0.0.2")},
         QAbstractSocket::IPv4Protocol,
         {"0.0.0.0-10.0.0.0", "10.0.0.3-255.255.255.255"}},
        {{QHostAddress("::1")},
         QAbstractSocket::IPv6Protocol,
         {"::-::", "::2-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"}},
    };
    for (const auto &[except, family, expected] : cases)
        EXPECT_EQ(FirewallAddressRanges::allExcept(except, family), expected);
}

TEST(IpConfig, Ipv4Texts)
{
    using Bytes = std::array<std::uint8_t, 4>;
    const QList<std::pair<std::string, std::optional<Bytes>>> cases{
        {"192.168.1.1", Bytes{192, 168, 1, 1}},
        {"0.0.0.0", Bytes{0, 0, 0, 0}},
        {"255.255.255.255", Bytes{255, 255, 255, 255}},
        {"256.1.1.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"01.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"", std::nullopt},
        {"::1", std::nullopt},
        {"1..2.3", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(IpConfig::parseIpv4(text), expected) << text;
        if (expected) {
            EXPECT_EQ(IpConfig::formatIpv4(*expected), text);
        }
    }
}

TEST(DesktopRouteRepin, HostRouteThroughTheGateway)
{
    EXPECT_EQ(DesktopRouteRepin::hostRoute("203.0.113.7", {"0.0.0.0", 23, "100.64.0.5"}),
              (IpConfig::Route{"203.0.113.7", 32, "0.0.0.0", 23, 1}));
}

TEST(RouteRecord, KeepsOnlyTheRoutesTheEngineAdds)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("state");
    const RouteRecord record(folder);
    EXPECT_TRUE(record.routes().isEmpty());
    const IpConfig::Route host{"203.0.113.7", 32, "192.168.1.1", 12, 1};
    const IpConfig::Route half{"0.0.0.0", 1, "10.0.85.1", 45, 1};
    record.add({host, half, host});
    EXPECT_EQ(RouteRecord(folder).routes(), (QList<IpConfig::Route>{host, half}));
    // Made for this account alone.
    EXPECT_EQ(QFileInfo(folder).permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    const IpConfig::Route moved{"203.0.113.7", 32, "10.20.0.1", 12, 1};
    record.replace(host, moved);
    EXPECT_EQ(record.routes(), (QList<IpConfig::Route>{half, moved}));
    record.remove(half);
    record.remove(moved);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("routes.json")));

    // Entries that are no route of ours decide nothing: the default route,
    // a name, a prefix the engine never adds.
    QFile file(QDir(folder).filePath("routes.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"destination":"0.0.0.0","prefix":0,"next_hop":"192.168.1.1","interface":12,"metric":0},)"
               R"({"destination":"node.example","prefix":32,"next_hop":"192.168.1.1","interface":12,"metric":1},)"
               R"({"destination":"10.0.0.0","prefix":8,"next_hop":"192.168.1.1","interface":12,"metric":1},)"
               R"({"destination":"203.0.113.7","prefix":32,"next_hop":"192.168.1.1","interface":"12","metric":1}])");
    file.close();
    EXPECT_TRUE(record.routes().isEmpty());
}

TEST(RouteRecord, RefusesWhatAnotherAccountCouldHaveWritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("state");
    const IpConfig::Route host{"203.0.113.7", 32, "192.168.1.1", 12, 1};
    RouteRecord(folder).add({host});
    const QString path = QDir(folder).filePath("routes.json");

    // A link in place of the record, however good its target.
    const QString elsewhere = dir.filePath("elsewhere.json");
    ASSERT_TRUE(QFile::rename(path, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, path));
    EXPECT_TRUE(RouteRecord(folder).routes().isEmpty());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(elsewhere, path));
    ASSERT_EQ(RouteRecord(folder).routes(), QList<IpConfig::Route>{host});

    // A folder others may write.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    EXPECT_TRUE(RouteRecord(folder).routes().isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);

    // A record of another account.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing the record to another account needs root";
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    EXPECT_TRUE(RouteRecord(folder).routes().isEmpty());
}

TEST(NetworkJournal, KeepsOnlyWhatTheEngineWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/network-journal.json");
    NetworkJournal journal(path);
    EXPECT_FALSE(journal.firewallPolicies());

    journal.setFirewallPolicies(kDefaultPolicies);
    EXPECT_EQ(NetworkJournal(path).firewallPolicies(), kDefaultPolicies);
    journal.clearFirewallPolicies();
    EXPECT_FALSE(QFile::exists(path));

    // What another program wrote there decides nothing.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"firewall_policies":["allowinbound,allowoutbound","x","y"]})");
    file.close();
    EXPECT_FALSE(NetworkJournal(path).firewallPolicies());
}

TEST(DesktopXrayTunnel, FormatDuration)
{
    using std::chrono::milliseconds;
    const QList<std::pair<milliseconds, QString>> cases{
        {milliseconds(0), "00:00:00"},          {milliseconds(999), "00:00:00"},
        {milliseconds(3'725'000), "01:02:05"},  {milliseconds(360'000'000), "100:00:00"},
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
        {0, 3000, 1500, 2000}, // two samples 1.5 s apart
        {0, 5, 2000, 3}, // 2.5 rounds away from zero
        {0, 3, 2000, 2}, // 1.5 as well
        {10, 11, 3000, 0}, // 0.33 rounds down
        {100, 50, 1000, 0}, // a counter that went back is no speed
        {0, 1000, 0, 0}, // no positive interval
        {0, 1000, -5, 0},
        {std::numeric_limits<qint64>::min() / 2, std::numeric_limits<qint64>::max() / 2, 1, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatsSampler::speed(c.previous, c.current, c.intervalMs), c.expected)
            << c.previous << " " << c.current << " " << c.intervalMs;
}
