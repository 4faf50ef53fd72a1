// Pure parts of the tunnel engine: address tests, the adapter listing,
// bypass lists, firewall command lists, connected time and speeds.
#include "windows/desktop_routes.h"
#include "windows/desktop_tun.h"
#include "windows/desktop_xray_tunnel.h"
#include "windows/firewall/firewall_rules.h"
#include "windows/ip_config.h"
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
    // The config is changed in place. Comparing the dump checks the whole text, so the port, the
    // other keys and their order must survive; ordered_json is what keeps the keys in the order
    // they were read.
    DesktopRoutes::pinHosts(pinned, {{"node.example", "5.6.7.8"}, {"other", ""}});
    EXPECT_EQ(
        pinned.dump(),
        R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[{"address":"5.6.7.8","port":443}]}}],"z":1})");
}

namespace {

using namespace qrion::firewall;

// The family is appended so that a rule made for both IP versions shows up as two entries. The
// order of the filters is kept, and the expected lists compare it too.
std::vector<std::string> namesOf(const std::vector<Filter> &filters)
{
    std::vector<std::string> names;
    for (const Filter &filter : filters)
        names.push_back(filter.name + (filter.family == Family::ipv4 ? " v4" : " v6"));
    return names;
}

// The result points into the given vector, so it is valid only while that vector lives unchanged.
// It is null when no filter has both the name and the family. The callers dereference it directly,
// so they may ask only for pairs that are in the list: permitNdp, for example, exists for IPv6
// alone.
const Filter *find(const std::vector<Filter> &filters, const std::string &name, Family family)
{
    for (const Filter &filter : filters) {
        if (filter.name == name && filter.family == family)
            return &filter;
    }
    return nullptr;
}

} // namespace

// Names, conditions and weights are checked apart, because the list alone does not say which
// filter wins. The last check drops the nodes and the interface index from the plan and expects 18
// - 5 = 13 filters: permitTunnelDns v4 and both families of permitTunInterface and permitNodes go,
// even though the DNS servers are still given.
TEST(FirewallRules, KillSwitchReadsAsAList)
{
    // The nodes mix an IPv4 address, a name and an IPv6 address, so that both permitNodes filters
    // are made and the name can be seen to drop out. The 45 is the tunnel adapter's interface
    // index.
    const GuardPlan plan{
        {"C:\\Q\\quellarion.exe", "C:\\Q\\xray.exe"}, {"203.0.113.7", "node.example", "2001:db8::7"}, 45, {"1.1.1.1"}};
    const std::vector<Filter> filters = FirewallRules::killSwitch(plan);
    EXPECT_EQ(namesOf(filters),
              (std::vector<std::string>{"permitLoopback v4", "permitLoopback v6", "permitTunnelDns v4",
                                        "permitTunInterface v4", "permitTunInterface v6", "permitOwnPrograms v4",
                                        "permitOwnPrograms v6", "permitNodes v4", "permitNodes v6", "permitDhcp v4",
                                        "permitDhcp v6", "permitNdp v6", "blockDns v4", "blockDns v6", "permitLan v4",
                                        "permitLan v6", "blockAll v4", "blockAll v6"}));
    // A name is no address: only the literals are let through, each as itself.
    EXPECT_EQ(find(filters, "permitNodes", Family::ipv4)->conditions.remoteAddresses,
              (std::vector<Prefix>{{"203.0.113.7", 32}}));
    EXPECT_EQ(find(filters, "permitNodes", Family::ipv6)->conditions.remoteAddresses,
              (std::vector<Prefix>{{"2001:db8::7", 128}}));
    EXPECT_EQ(find(filters, "permitTunInterface", Family::ipv4)->conditions.interfaceIndex, 45u);
    EXPECT_EQ(find(filters, "permitOwnPrograms", Family::ipv6)->conditions.programs, plan.programs);
    // Neighbour discovery and router solicitation, nothing else of ICMPv6.
    EXPECT_EQ(find(filters, "permitNdp", Family::ipv6)->conditions.icmpTypes, (PortRange{133, 137}));
    const Filter *blockAll = find(filters, "blockAll", Family::ipv4);
    EXPECT_EQ(blockAll->action, Action::block);
    // No condition at all: within its family this filter applies to whatever no heavier filter has
    // let through. Its low weight is therefore as important as its action.
    EXPECT_EQ(blockAll->conditions, Conditions{});

    // Each permit outweighs the blocks it makes an exception to; name
    // queries reach only the tunnel's resolver, through the tunnel: not the
    // LAN's, nor another one by the tunnel.
    const auto weight = [&filters](const char *name) { return find(filters, name, Family::ipv4)->weight; };
    // Position in the list is not precedence: permitTunInterface is listed before blockDns and yet
    // must weigh less. Anyone adding a filter has to choose its weight against these relations,
    // not its place in the list.
    EXPECT_GT(weight("permitTunnelDns"), weight("blockDns"));
    EXPECT_GT(weight("permitOwnPrograms"), weight("blockDns"));
    EXPECT_GT(weight("blockDns"), weight("permitTunInterface"));
    EXPECT_GT(weight("blockDns"), weight("permitLan"));
    EXPECT_GT(weight("permitLan"), weight("blockAll"));
    EXPECT_EQ(find(filters, "permitTunnelDns", Family::ipv4)->conditions.remoteAddresses,
              (std::vector<Prefix>{{"1.1.1.1", 32}}));

    // Before the adapter is up there is no tunnel to let through; without
    // nodes, no node rule.
    EXPECT_EQ(
        namesOf(FirewallRules::killSwitch(GuardPlan{plan.programs, {}, std::nullopt, plan.tunnelDnsServers})).size(),
        filters.size() - 5);
}

// There is no blockAll here, so the DHCP, neighbour discovery and LAN permits of the kill switch
// have nothing to be exceptions to and are absent. The only node is IPv4, hence a single
// permitNodes filter. The blocked prefix 2000::/3 spans first groups 2000 to 3fff, which leaves
// fe80:: and fd00:: outside.
TEST(FirewallRules, LeakGuardsBlockDnsAndGlobalIpv6Only)
{
    const GuardPlan plan{{"C:\\Q\\xray.exe"}, {"203.0.113.7"}, 45, {"1.1.1.1"}};
    const std::vector<Filter> filters = FirewallRules::leakGuards(plan);
    EXPECT_EQ(namesOf(filters),
              (std::vector<std::string>{"permitLoopback v4", "permitLoopback v6", "permitTunnelDns v4",
                                        "permitTunInterface v4", "permitTunInterface v6", "permitOwnPrograms v4",
                                        "permitOwnPrograms v6", "permitNodes v4", "blockDns v4", "blockDns v6",
                                        "blockIpv6Global v6"}));
    const Filter *dns = find(filters, "blockDns", Family::ipv6);
    // 17 is UDP and 6 is TCP. Both are needed, since DNS falls back to TCP for long answers.
    EXPECT_EQ(dns->conditions.protocols, (std::vector<std::uint8_t>{17, 6}));
    // Port 853 is DNS over TLS, which would otherwise get past a block on port 53 alone. Each
    // range has equal ends, so it covers one port.
    EXPECT_EQ(dns->conditions.remotePorts, (std::vector<PortRange>{{53, 53}, {853, 853}}));
    // Link-local and unique local addresses stay reachable.
    EXPECT_EQ(find(filters, "blockIpv6Global", Family::ipv6)->conditions.remoteAddresses,
              (std::vector<Prefix>{{"2000::", 3}}));
}

TEST(FirewallRules, FamilyOf)
{
    // nullopt means that the text is no literal address, whether it is a host name, empty or a
    // malformed number. The padded `01.2.3.0004` gets no family although its numbers are in range.
    const std::vector<std::pair<std::string, std::optional<Family>>> cases{
        {"10.0.0.1", Family::ipv4},     {"::1", Family::ipv6},       {"2001:db8::7", Family::ipv6},
        {"1.2.3", std::nullopt},        {"1.2.3.256", std::nullopt}, {"1.2.3.4.5", std::nullopt},
        {"node.example", std::nullopt}, {"", std::nullopt},          {"01.2.3.0004", std::nullopt},
    };
    for (const auto &[address, expected] : cases)
        EXPECT_EQ(FirewallRules::familyOf(address), expected) << address;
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
    // The folder does not exist yet. Reading must then give an empty list, and the first add() has
    // to create the folder.
    const RouteRecord record(folder);
    EXPECT_TRUE(record.routes().isEmpty());
    const IpConfig::Route host{"203.0.113.7", 32, "192.168.1.1", 12, 1};
    const IpConfig::Route half{"0.0.0.0", 1, "10.0.85.1", 45, 1};
    // The host route is passed twice and must be stored once. Reading back through a second object
    // shows that the routes reached the disk and were not merely held in memory.
    record.add({host, half, host});
    EXPECT_EQ(RouteRecord(folder).routes(), (QList<IpConfig::Route>{host, half}));
    // Made for this account alone.
    EXPECT_EQ(QFileInfo(folder).permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    const IpConfig::Route moved{"203.0.113.7", 32, "10.20.0.1", 12, 1};
    // The old route is taken out and the new one goes to the end, so `half` now comes first.
    record.replace(host, moved);
    EXPECT_EQ(record.routes(), (QList<IpConfig::Route>{half, moved}));
    record.remove(half);
    // Removing the last route deletes the file instead of leaving an empty list behind.
    record.remove(moved);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("routes.json")));

    // Entries that are no route of ours decide nothing: the default route,
    // a name, a prefix the engine never adds.
    QFile file(QDir(folder).filePath("routes.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The fourth entry has a good destination and prefix and differs from a valid one only in its
    // interface, which is the text `"12"` and not a number. A value of the wrong type must drop
    // the entry, not be converted.
    file.write(R"([{"destination":"0.0.0.0","prefix":0,"next_hop":"192.168.1.1","interface":12,"metric":0},)"
               R"({"destination":"node.example","prefix":32,"next_hop":"192.168.1.1","interface":12,"metric":1},)"
               R"({"destination":"10.0.0.0","prefix":8,"next_hop":"192.168.1.1","interface":12,"metric":1},)"
               R"({"destination":"203.0.113.7","prefix":32,"next_hop":"192.168.1.1","interface":"12","metric":1}])");
    file.close();
    EXPECT_TRUE(record.routes().isEmpty());
}

// Each step spoils one property of a good record and expects an empty list, so a refused record
// looks the same to the caller as a missing one.
TEST(RouteRecord, RefusesWhatAnotherAccountCouldHaveWritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("state");
    const IpConfig::Route host{"203.0.113.7", 32, "192.168.1.1", 12, 1};
    RouteRecord(folder).add({host});
    const QString path = QDir(folder).filePath("routes.json");

    // A link in place of the record, however good its target.
    const QString elsewhere = dir.filePath("elsewhere.json");
    // The genuine file is moved away and linked back under its old name. Content, owner and mode
    // of the target stay right, which leaves the link itself as the reason for the refusal.
    ASSERT_TRUE(QFile::rename(path, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, path));
    EXPECT_TRUE(RouteRecord(folder).routes().isEmpty());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(elsewhere, path));
    // Shows that the record is readable again. Without this check, the empty list in the next step
    // could be a leftover of the link step.
    ASSERT_EQ(RouteRecord(folder).routes(), QList<IpConfig::Route>{host});

    // A folder others may write.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    EXPECT_TRUE(RouteRecord(folder).routes().isEmpty());
    // The mode must be put back first, or the open folder alone would explain the empty list in
    // the ownership step.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);

    // A record of another account.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing the record to another account needs root";
    // Only root gets this far, so 65534 is sure to differ from the account running the test. The
    // folder still belongs to root with mode 0700, which leaves the file's owner as the one thing
    // wrong.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    EXPECT_TRUE(RouteRecord(folder).routes().isEmpty());
}

TEST(DesktopXrayTunnel, FormatDuration)
{
    using std::chrono::milliseconds;
    // Seconds are cut, not rounded, so 999 ms still shows 0. Hours do not wrap into days: 360,000
    // s gives 100 hours. 3,725 s is 1 * 3600 + 2 * 60 + 5.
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
    // The speed is (current - previous) * 1000 / intervalMs, so 3000 in 1500 ms gives 2000 per
    // second. In the last row the difference is 2^63 - 1, which just fits a qint64, but a thousand
    // times that does not. nullopt thus means a speed that cannot be represented, while 0 means
    // that there is none to report.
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
