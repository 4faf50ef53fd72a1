/*
 * Pins the steps that turn a built configuration into the one the desktop core runs, and the
 * reading of that core's traffic counters. The text passes through fake DNS, statistics, local
 * ports and the local account, in this order, each step taking JSON text and returning it;
 * applyDesktopStages does the same on one tree in place. The order shows in the result, since
 * later steps put rules in front of earlier ones and touch inbounds that earlier ones added.
 * Expected values are exact strings, so key order counts.
 */
#include "core_config/xray_desktop_config.h"
#include "core_config/xray_config.h"

#include <gtest/gtest.h>

using namespace qrion;
using Json = nlohmann::ordered_json;

namespace {

// Fake DNS has to run first. The statistics step then puts its "api" rule ahead of the port 53
// rule, and the "api" inbound it adds does not exist yet when sniffing is set on the inbounds, so
// it stays without.
QString finished(const QString &config)
{
    return XrayDesktopConfig::applyDesktopStats(XrayDesktopConfig::applyDesktopFakeDns(config));
}

// Relies on ordered_json, which yields keys in document order; the default nlohmann::json sorts
// them by name and would hide a misplaced key.
std::string topLevelKeys(const QString &config)
{
    const Json tree = Json::parse(config.toStdString());
    std::string keys;
    for (const auto &item : tree.items())
        keys += (keys.empty() ? "" : ",") + item.key();
    return keys;
}

} // namespace

TEST(XrayDesktopConfig, FinishesASingleNodeConfiguration)
{
    const QString link = QStringLiteral("vless://id@h.example");
    // The sniffing block differs from the one RU routing adds: "fakedns" comes first and routeOnly
    // is false. Programs are given made-up addresses, so the core has to replace the destination
    // with the real name before the traffic leaves, not merely route by it. The pool is a /15 with
    // 131072 addresses, which leaves room for the 65535 entries of poolSize. The "api" rule sends
    // statistics requests to the core itself and stands first, so no other rule can take them.
    EXPECT_EQ(finished(XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, false)).toStdString(),
              R"({"log":{"loglevel":"warning"},"inbounds":[)"
              R"({"tag":"socks-in","listen":"127.0.0.1","port":10808,"protocol":"socks","settings":{"udp":true,"auth":"noauth"},"sniffing":{"enabled":true,"destOverride":["fakedns","http","tls","quic"],"routeOnly":false}},)"
              R"({"tag":"http-in","listen":"127.0.0.1","port":10809,"protocol":"http","sniffing":{"enabled":true,"destOverride":["fakedns","http","tls","quic"],"routeOnly":false}},)"
              R"({"tag":"api","listen":"127.0.0.1","port":10810,"protocol":"dokodemo-door","settings":{"address":"127.0.0.1"}}],)"
              R"("outbounds":[{"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"h.example","port":443,"users":[{"id":"id","encryption":"none"}]}]},"streamSettings":{"network":"tcp"}},)"
              R"({"protocol":"freedom","tag":"direct"},{"protocol":"blackhole","tag":"blackhole"},{"protocol":"dns","tag":"dns-out"}],)"
              R"("dns":{"servers":[{"address":"fakedns"},"https://1.1.1.1/dns-query"],"queryStrategy":"UseIPv4"},)"
              R"("fakedns":[{"ipPool":"198.18.0.0/15","poolSize":65535}],)"
              R"("routing":{"domainStrategy":"IPIfNonMatch","rules":[{"type":"field","inboundTag":["api"],"outboundTag":"api"},{"type":"field","port":53,"outboundTag":"dns-out"}]},)"
              R"("stats":{},"api":{"tag":"api","services":["StatsService"]},"policy":{"system":{"statsInboundUplink":true,"statsInboundDownlink":true}}})");
}

TEST(XrayDesktopConfig, OrdersKeysAndRulesOfEveryKind)
{
    const QString link = QStringLiteral("vless://id@h.example");
    const QStringList domains = {QStringLiteral("domain:a.ru")};
    const QString base = XrayDesktopConfig::nodeConfig(link);
    const QList<BalancedNode> nodes = {{base, link}};
    struct Case {
        QString config;
        const char *keys;
        const char *rules;
    };
    // The place of "routing" depends on who creates it. With RU routing on, or with a balancer,
    // the key already exists and stays ahead of "dns"; otherwise the fake DNS step adds it after
    // "fakedns". In the rules, the "api" and port 53 entries come before those of the builder,
    // which is essential for the balanced kind, whose last rule matches all traffic.
    const Case cases[] = {
        {XrayConfig::build(base, link, false, domains), "log,inbounds,outbounds,dns,fakedns,routing,stats,api,policy",
         R"([{"type":"field","inboundTag":["api"],"outboundTag":"api"},{"type":"field","port":53,"outboundTag":"dns-out"}])"},
        {XrayConfig::build(base, link, true, domains), "log,inbounds,outbounds,routing,dns,fakedns,stats,api,policy",
         R"([{"type":"field","inboundTag":["api"],"outboundTag":"api"},{"type":"field","port":53,"outboundTag":"dns-out"},)"
         R"({"type":"field","domain":["domain:a.ru"],"outboundTag":"direct"}])"},
        {XrayConfig::buildBalanced(nodes, domains, true, {}),
         "log,inbounds,outbounds,observatory,routing,dns,fakedns,stats,api,policy",
         R"([{"type":"field","inboundTag":["api"],"outboundTag":"api"},{"type":"field","port":53,"outboundTag":"dns-out"},)"
         R"({"type":"field","domain":["domain:a.ru"],"outboundTag":"direct"},{"type":"field","network":"tcp,udp","balancerTag":"proxy"}])"},
    };
    for (const Case &c : cases) {
        const QString config = finished(c.config);
        EXPECT_EQ(topLevelKeys(config), c.keys);
        const Json tree = Json::parse(config.toStdString());
        EXPECT_EQ(tree["routing"]["rules"].dump(), c.rules);
        std::string inbounds;
        for (const Json &inbound : tree["inbounds"])
            inbounds += inbound["tag"].get<std::string>() + (inbound.contains("sniffing") ? "+sniffing " : " ");
        // Both local proxies carry sniffing and the "api" inbound, added afterwards, does not.
        EXPECT_EQ(inbounds, "socks-in+sniffing http-in+sniffing api ");
        // The DNS outbound goes to the very end, so the first outbound, which takes unmatched
        // traffic, remains a proxy.
        EXPECT_EQ(tree["outbounds"].back().dump(), R"({"protocol":"dns","tag":"dns-out"})");
    }
}

TEST(XrayDesktopConfig, KeepsAnExistingDnsOutboundAndApiInbound)
{
    const QString config = QStringLiteral(
        R"({"inbounds":[{"tag":"api","port":1}],"outbounds":[{"protocol":"dns","tag":"mine"}],)"
        R"("routing":{"rules":[{"type":"field","port":53,"outboundTag":"mine"}]}})");
    // Neither a second DNS outbound nor a second "api" inbound is added, and port 1 is kept. This
    // "api" inbound was there before the fake DNS step, so it does get sniffing, unlike one added
    // by the statistics step. Both new rules go in front of the existing one.
    EXPECT_EQ(finished(config).toStdString(),
              R"({"inbounds":[{"tag":"api","port":1,"sniffing":{"enabled":true,"destOverride":["fakedns","http","tls","quic"],"routeOnly":false}}],)"
              R"("outbounds":[{"protocol":"dns","tag":"mine"}],)"
              R"("routing":{"rules":[{"type":"field","inboundTag":["api"],"outboundTag":"api"},{"type":"field","port":53,"outboundTag":"dns-out"},{"type":"field","port":53,"outboundTag":"mine"}]},)"
              R"("dns":{"servers":[{"address":"fakedns"},"https://1.1.1.1/dns-query"],"queryStrategy":"UseIPv4"},)"
              R"("fakedns":[{"ipPool":"198.18.0.0/15","poolSize":65535}],)"
              R"("stats":{},"api":{"tag":"api","services":["StatsService"]},"policy":{"system":{"statsInboundUplink":true,"statsInboundDownlink":true}}})");
}

TEST(XrayDesktopConfig, AddsNoSecondApiRule)
{
    struct Case {
        const char *rules;
        const char *expected;
    };
    // A rule counts as present if its outboundTag is "api" or its inboundTag is the plain text
    // "api", even when the rest of the rule is different. Otherwise the rule is put in front.
    const Case cases[] = {
        {R"([{"outboundTag":"api"}])", R"([{"outboundTag":"api"}])"},
        {R"([{"inboundTag":"api","outboundTag":"x"}])", R"([{"inboundTag":"api","outboundTag":"x"}])"},
        // A list naming "api" is not the text "api".
        {R"([{"inboundTag":["api"],"outboundTag":"x"}])",
         R"([{"type":"field","inboundTag":["api"],"outboundTag":"api"},{"inboundTag":["api"],"outboundTag":"x"}])"},
    };
    for (const Case &c : cases) {
        // There is no outbounds list here: the statistics step works without one, while the fake
        // DNS step refuses such a text.
        const QString config = QStringLiteral(R"({"inbounds":[],"routing":{"rules":%1}})").arg(QString::fromUtf8(c.rules));
        const Json tree = Json::parse(XrayDesktopConfig::applyDesktopStats(config).toStdString());
        EXPECT_EQ(tree["routing"]["rules"].dump(), c.expected) << c.rules;
    }
}

TEST(XrayDesktopConfig, MovesOnlyTheLocalInboundsToTheChosenPorts)
{
    // The remote port is deliberately the same number as the local SOCKS port, so a change that
    // moved ports by number alone would be caught.
    const QString link = QStringLiteral("vless://id@h.example:10808");
    const QList<BalancedNode> nodes = {{XrayDesktopConfig::nodeConfig(link), link}};
    const QString configs[] = {finished(XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, true)),
                               finished(XrayConfig::buildBalanced(nodes, {}, false, {}))};
    // In the order SOCKS, HTTP, statistics: 10808 becomes 20001, 10809 becomes 20002 and 10810
    // becomes 20003.
    const LocalPorts moved{20001, 20002, 20003};
    for (const QString &config : configs) {
        // Default ports must return the very same text, with no reordering or reformatting.
        EXPECT_EQ(XrayDesktopConfig::applyLocalPorts(config, LocalPorts{}), config);
        // Every key stays in its place; the node's own port 10808 is no inbound.
        QString expected = config;
        // The first pattern includes the protocol that follows, because the node's own entry also
        // holds port 10808, there followed by "users". The other two numbers occur only in
        // inbounds, so the port alone is enough.
        expected.replace(QStringLiteral(R"("port":10808,"protocol":"socks")"), QStringLiteral(R"("port":20001,"protocol":"socks")"))
            .replace(QStringLiteral(R"("port":10809,)"), QStringLiteral(R"("port":20002,)"))
            .replace(QStringLiteral(R"("port":10810,)"), QStringLiteral(R"("port":20003,)"));
        // Makes sure the patterns matched. If none did, the expected text would equal the input
        // and the comparison below would no longer show any move.
        ASSERT_NE(expected, config);
        EXPECT_EQ(XrayDesktopConfig::applyLocalPorts(config, moved).toStdString(), expected.toStdString());
    }
}

// The engine keeps one tree from the link to the text it hands the core; it
// must write what the stages on texts write, byte for byte.
TEST(XrayDesktopConfig, TheEnginesTreeGivesTheTextOfTheTextStages)
{
    // Each link takes another path through the builder: Reality over tcp, TLS with xhttp settings
    // of its own, and TLS named by "host" with splithttp renamed.
    const QStringList links = {
        QStringLiteral("vless://id@203.0.113.5?security=reality&pbk=K&sid=ab&sni=www.example.com&flow=xtls-rprx-vision#DE"),
        QStringLiteral("vless://id@n.example.net:8443?security=tls&sni=n.example.net&type=xhttp&path=%2Fx&mode=packet-up#NL"),
        QStringLiteral("vless://id@198.51.100.7:2053?security=tls&host=cdn.example.org&type=splithttp#FI"),
    };
    const QStringList domains = {QStringLiteral("domain:a.ru")};
    const LocalPorts moved{20001, 20002, 20003};
    const LocalProxyAccount account{QStringLiteral("u"), QStringLiteral("p")};
    // The whole chain on texts, in the same order the tree version has to follow: fake DNS,
    // statistics, ports, account.
    const auto local = [&](const QString &text) {
        return XrayDesktopConfig::applyLocalAccount(XrayDesktopConfig::applyLocalPorts(finished(text), moved), account)
            .toStdString();
    };
    for (const QString &link : links) {
        for (const bool ruRouting : {false, true}) {
            // One tree is built from the link and then changed in place, whereas the text version
            // parses and writes the JSON again between steps. A difference in key order, number
            // format or escaping between the two would show up here.
            Json tree = XrayDesktopConfig::singleNodeTree(link, ruRouting, domains);
            XrayDesktopConfig::applyDesktopStages(tree, moved, account);
            const QString text = XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, ruRouting, domains);
            EXPECT_EQ(tree.dump(), local(text)) << link.toStdString();
        }
    }
    Json balanced = XrayDesktopConfig::balancedTree(links, true, domains);
    XrayDesktopConfig::applyDesktopStages(balanced, moved, account);
    EXPECT_EQ(balanced.dump(), local(XrayDesktopConfig::balancedConfig(links, true, domains)));
}

// Both local proxies take the run's account and nothing else; every other
// inbound, and every key, stays as it was.
TEST(XrayDesktopConfig, LocalProxiesTakeTheRunsAccount)
{
    const QString config = finished(XrayConfig::build(
        XrayDesktopConfig::nodeConfig(QStringLiteral("vless://id@203.0.113.5?security=tls#DE")),
        QStringLiteral("vless://id@203.0.113.5?security=tls#DE"), false, {}));
    // The quote in the password shows that the account is written as a JSON value and escaped;
    // pasting it into the text would break the document.
    const Json done =
        Json::parse(XrayDesktopConfig::applyLocalAccount(config, {QStringLiteral("u1"), QStringLiteral("p\"1")})
                        .toStdString());
    const Json before = Json::parse(config.toStdString());
    ASSERT_EQ(done["inbounds"].size(), before["inbounds"].size());
    // For SOCKS the auth mode has to change from "noauth" to "password" along with the accounts,
    // while udp stays as it was. The HTTP inbound had no settings object, so one is created, and
    // it has no auth key because the accounts alone switch authentication on.
    EXPECT_EQ(done["inbounds"][0]["settings"].dump(),
              R"({"udp":true,"auth":"password","accounts":[{"user":"u1","pass":"p\"1"}]})");
    EXPECT_EQ(done["inbounds"][1]["settings"].dump(), R"({"accounts":[{"user":"u1","pass":"p\"1"}]})");
    // Index 2 is the "api" inbound, which takes no account.
    EXPECT_EQ(done["inbounds"][2], before["inbounds"][2]);
    EXPECT_EQ(done["outbounds"], before["outbounds"]);
    // The measuring core's inbound, the same way.
    EXPECT_EQ(XrayDesktopConfig::measureInbound(20500, {QStringLiteral("m"), QStringLiteral("w")}).dump(),
              R"({"tag":"socks-in","listen":"127.0.0.1","port":20500,"protocol":"socks","settings":)"
              R"({"udp":false,"auth":"password","accounts":[{"user":"m","pass":"w"}]}})");
}

// Fresh for every run, from the secure source.
TEST(LocalProxyAccount, EveryRunGetsItsOwn)
{
    const LocalProxyAccount first = LocalProxyAccount::generate();
    const LocalProxyAccount second = LocalProxyAccount::generate();
    EXPECT_NE(first.user, second.user);
    EXPECT_NE(first.password, second.password);
    // User and password appear in the URL as they are. Passing both to one arg() call fills the
    // placeholders in a single pass, so a percent sign in the user could not be taken for the
    // second placeholder.
    EXPECT_EQ(first.socksUrl(10808), QStringLiteral("socks5://%1:%2@127.0.0.1:10808").arg(first.user, first.password));
}

TEST(XrayDesktopConfig, StagesRefuseTextsThatAreNoConfiguration)
{
    // This step appends to "outbounds", so a missing list and an object in its place are both
    // refused.
    EXPECT_THROW(XrayDesktopConfig::applyDesktopFakeDns(QStringLiteral(R"({"inbounds":[]})")), std::invalid_argument);
    EXPECT_THROW(XrayDesktopConfig::applyDesktopFakeDns(QStringLiteral(R"({"outbounds":{}})")), std::invalid_argument);
    // The statistics step needs only a JSON object at the top.
    EXPECT_THROW(XrayDesktopConfig::applyDesktopStats(QStringLiteral("[]")), std::invalid_argument);
    EXPECT_THROW(XrayDesktopConfig::applyDesktopStats(QStringLiteral("not json")), std::invalid_argument);
}

TEST(XrayDesktopConfig, ParsesStatisticsOutput)
{
    struct Case {
        const char *output;
        qint64 uplink;
        qint64 downlink;
    };
    // A counter's name has the form inbound, tag, traffic, direction, joined by ">>>". Values may
    // be numbers or strings, since the JSON form of protobuf writes 64-bit integers as strings. In
    // the second case uplink is 10 + 5 = 15 and downlink is 7. In the third, 18446744073709551615
    // does not fit a qint64 and counts as 0, so downlink is just the 3 from the last entry. Empty,
    // truncated or wrongly shaped output gives 0 and 0 instead of an exception.
    const Case cases[] = {
        {R"({"stat":[{"name":"inbound>>>socks-in>>>traffic>>>uplink","value":100},{"name":"inbound>>>socks-in>>>traffic>>>downlink","value":"250"}]})",
         100, 250},
        // Every inbound counts, "api" included; outbounds and users do not.
        {R"({"stat":[
              {"name":"inbound>>>socks-in>>>traffic>>>uplink","value":"10"},
              {"name":"inbound>>>http-in>>>traffic>>>uplink","value":5},
              {"name":"inbound>>>api>>>traffic>>>downlink","value":"7"},
              {"name":"outbound>>>proxy>>>traffic>>>uplink","value":1000},
              {"name":"user>>>a>>>traffic>>>downlink","value":1000},
              {"name":"inbound>>>socks-in>>>traffic>>>other","value":1000}]})",
         15, 7},
        // Values that are no decimal integer count as 0; bad entries are skipped.
        {R"({"stat":[
              {"name":"inbound>>>a>>>traffic>>>uplink"},
              {"name":"inbound>>>a>>>traffic>>>uplink","value":"12abc"},
              {"name":"inbound>>>a>>>traffic>>>uplink","value":1.5},
              {"name":"inbound>>>a>>>traffic>>>uplink","value":true},
              {"name":"inbound>>>a>>>traffic>>>uplink","value":"99999999999999999999"},
              {"name":"inbound>>>a>>>traffic>>>downlink","value":18446744073709551615},
              {"name":5,"value":5}, "text", 3, null,
              {"value":4},
              {"name":"inbound>>>a>>>traffic>>>downlink","value":"3"}]})",
         0, 3},
        {R"(  {"stat":[]}
)", 0, 0},
        {"", 0, 0},
        {" \n\t", 0, 0},
        {"not json", 0, 0},
        {R"({"stat":[{"name":"inbound>>>a>>>traffic>>>uplink","value":1})", 0, 0},
        {R"([{"name":"inbound>>>a>>>traffic>>>uplink","value":1}])", 0, 0},
        {R"({"stat":{"name":"inbound>>>a>>>traffic>>>uplink","value":1}})", 0, 0},
        {R"({})", 0, 0},
        // Totals saturate instead of wrapping.
        {R"({"stat":[{"name":"inbound>>>a>>>traffic>>>uplink","value":9223372036854775807},{"name":"inbound>>>b>>>traffic>>>uplink","value":"1"}]})",
         std::numeric_limits<qint64>::max(), 0},
    };
    for (const Case &c : cases) {
        // The pair holds uplink first, then downlink; both have the same type, so a swap would
        // compile unnoticed.
        const auto [uplink, downlink] = XrayDesktopConfig::parseStatsTraffic(QByteArray(c.output));
        EXPECT_EQ(uplink, c.uplink) << c.output;
        EXPECT_EQ(downlink, c.downlink) << c.output;
    }
}

TEST(XrayDesktopConfig, TheTunnelsTrafficLeavesOutTheStatisticsInbound)
{
    // The samples' own bytes are all the "api" inbound ever carries.
    const QByteArray output = R"({"stat":[
          {"name":"inbound>>>socks-in>>>traffic>>>uplink","value":"10"},
          {"name":"inbound>>>api>>>traffic>>>uplink","value":140},
          {"name":"inbound>>>api>>>traffic>>>downlink","value":300},
          {"name":"inbound>>>apix>>>traffic>>>downlink","value":7}]})";
    // Without a tag to leave out, each inbound counts: 10 + 140 = 150 up and 300 + 7 = 307 down.
    EXPECT_EQ(XrayDesktopConfig::parseStatsTraffic(output), (std::pair<qint64, qint64>{150, 307}));
    // Leaving out "api" removes 140 and 300. The 7 bytes of "apix" stay, so the tag has to be
    // compared whole and not as a prefix.
    EXPECT_EQ(XrayDesktopConfig::parseStatsTraffic(output, XrayDesktopConfig::kApiTag),
              (std::pair<qint64, qint64>{10, 7}));
}
