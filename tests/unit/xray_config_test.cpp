/*
 * Pins, mostly as exact JSON text, what a share link becomes on its way to a core configuration.
 * NodeLink::parse and NodeOutbound::of read the link into one outbound, nodeConfig sets it among
 * log, inbounds and exits, and XrayConfig::build takes that text with the same link again and adds
 * transport, ECH and routing details. buildBalanced instead merges several such texts and
 * Shadowsocks links under numbered tags behind one balancer. Because dumped strings are compared,
 * the order of keys is part of what is checked, and ordered_json is used since it keeps insertion
 * order.
 */
#include "core_config/xray_desktop_config.h"
#include "subscription/link_uri.h"
#include "core_config/node_outbound.h"
#include "core_config/xray_config.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qrion;
using Json = nlohmann::ordered_json;

namespace {

// Inbounds as they stand while RU routing is off, without a sniffing block. The text has to stay
// compact and in this key order, since it is matched byte for byte against built output.
const std::string kInbounds =
    R"([{"tag":"socks-in","listen":"127.0.0.1","port":10808,"protocol":"socks","settings":{"udp":true,"auth":"noauth"}},)"
    R"({"tag":"http-in","listen":"127.0.0.1","port":10809,"protocol":"http"}])";
// The same two inbounds with RU routing on. A program may connect by IP address, and a domain rule
// can then match only if the core reads the host name out of the HTTP, TLS or QUIC traffic. With
// routeOnly true that name only chooses the route, while the connection still goes to the original
// address.
const std::string kSniffedInbounds =
    R"([{"tag":"socks-in","listen":"127.0.0.1","port":10808,"protocol":"socks","settings":{"udp":true,"auth":"noauth"},)"
    R"("sniffing":{"enabled":true,"destOverride":["http","tls","quic"],"routeOnly":true}},)"
    R"({"tag":"http-in","listen":"127.0.0.1","port":10809,"protocol":"http",)"
    R"("sniffing":{"enabled":true,"destOverride":["http","tls","quic"],"routeOnly":true}}])";
// In a single-node configuration the exits stand after the proxy. The core sends traffic that no
// rule matches to the first outbound, so an exit placed ahead of the proxy would become the
// default route.
const std::string kDirectAndBlackhole = R"({"protocol":"freedom","tag":"direct"},{"protocol":"blackhole","tag":"blackhole"})";

// Joins plain strings instead of building a tree, so the expected text does not depend on the JSON
// library that wrote the actual one. The outbound has to be passed without spaces, the way dump()
// writes it.
std::string singleNode(const std::string &outbound)
{
    return R"({"log":{"loglevel":"warning"},"inbounds":)" + kInbounds + R"(,"outbounds":[)" + outbound + ","
        + kDirectAndBlackhole + "]}";
}

// The link goes in twice: nodeConfig makes the base document from it, and build reads it again for
// values the outbound step leaves out, such as the xhttp path and mode. The last argument keeps RU
// routing off, so no sniffing or routing is expected.
std::string built(const QString &link)
{
    return XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, false).toStdString();
}

} // namespace

// The single-node configuration of each link form, whole.
TEST(XrayConfig, BuildsTheSingleNodeConfigurationOfEveryLinkForm)
{
    struct Case {
        const char *link;
        // Only the proxy outbound; singleNode supplies the parts that are the same for each link.
        std::string outbound;
    };
    // Defaults differ by security: a missing fingerprint becomes "chrome" under Reality, while
    // under TLS a missing or empty one is not written. The ECH list is the server name, a plus
    // sign and the resolver URL; with an empty server name the prefix and the plus sign both go
    // and the bare URL remains. A link without a port gets 443. Values are compared exactly, so
    // security "TLS" in capitals counts as unknown and gives no tlsSettings.
    const Case cases[] = {
        // Reality without port, fingerprint, spiderX, type, encryption and flow.
        {"vless://0d7c6e1a-5f2b-4c3d-8e9f-a1b2c3d4e5f6@203.0.113.5?security=reality&pbk=PK_base64url&sid=ab12&sni=www.example.com#DE",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"203.0.113.5","port":443,"users":[{"id":"0d7c6e1a-5f2b-4c3d-8e9f-a1b2c3d4e5f6","encryption":"none"}]}]},)"
         R"("streamSettings":{"network":"tcp","security":"reality","realitySettings":{"serverName":"www.example.com","publicKey":"PK_base64url","shortId":"ab12","fingerprint":"chrome","spiderX":""}}})"},
        // Reality with everything; the last "sid" wins, "+" in the query is a space.
        {"vless://user%2Bid@203.0.113.6:8443?encryption=none&flow=xtls-rprx-vision&security=reality&sni=a.example&fp=firefox&pbk=K&sid=old&sid=new&spx=%2Fa+b&type=tcp#%F0%9F%87%A9%F0%9F%87%AA",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"203.0.113.6","port":8443,"users":[{"id":"user+id","encryption":"none","flow":"xtls-rprx-vision"}]}]},)"
         R"("streamSettings":{"network":"tcp","security":"reality","realitySettings":{"serverName":"a.example","publicKey":"K","shortId":"new","fingerprint":"firefox","spiderX":"/a b"}}})"},
        // TLS with "host" and no "sni": the host names the server, ECH follows it.
        {"vless://id@198.51.100.7:443?security=tls&host=cdn.example.org&fp=chrome&type=tcp",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"198.51.100.7","port":443,"users":[{"id":"id","encryption":"none"}]}]},)"
         R"("streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"serverName":"cdn.example.org","fingerprint":"chrome","echConfigList":"cdn.example.org+https://1.1.1.1/dns-query"}}})"},
        // TLS with an empty "sni" keeps it empty; so does "sni" without "=".
        {"vless://id@198.51.100.7?security=tls&sni=&host=cdn.example.org&fp=",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"198.51.100.7","port":443,"users":[{"id":"id","encryption":"none"}]}]},)"
         R"("streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"serverName":"","echConfigList":"https://1.1.1.1/dns-query"}}})"},
        {"vless://id@198.51.100.7?host=cdn.example.org&sni&security=tls",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"198.51.100.7","port":443,"users":[{"id":"id","encryption":"none"}]}]},)"
         R"("streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"serverName":"","echConfigList":"https://1.1.1.1/dns-query"}}})"},
        // xhttp without path and mode.
        {"vless://id@h.example:2083?type=xhttp&security=none",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"h.example","port":2083,"users":[{"id":"id","encryption":"none"}]}]},)"
         R"("streamSettings":{"network":"xhttp","xhttpSettings":{"path":"/","mode":"auto"}}})"},
        // splithttp becomes xhttp, with host, path and mode from the link.
        {"vless://id@h.example?type=splithttp&host=front.example&path=%2Fsplit%3Fed%3D2048&mode=stream-one&security=tls&sni=h.example",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"h.example","port":443,"users":[{"id":"id","encryption":"none"}]}]},)"
         R"("streamSettings":{"network":"xhttp","security":"tls","tlsSettings":{"serverName":"h.example","echConfigList":"h.example+https://1.1.1.1/dns-query"},"xhttpSettings":{"host":"front.example","path":"/split?ed=2048","mode":"stream-one"}}})"},
        // Empty path and mode fall back; an empty host is left out.
        {"vless://id@h.example?type=xhttp&path=&mode=&host=",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"h.example","port":443,"users":[{"id":"id","encryption":"none"}]}]},)"
         R"("streamSettings":{"network":"xhttp","xhttpSettings":{"path":"/","mode":"auto"}}})"},
        // Security "none" or anything unknown: only the network.
        {"vless://id@h.example?security=none&type=ws&path=%2Fws",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"h.example","port":443,"users":[{"id":"id","encryption":"none"}]}]},)"
         R"("streamSettings":{"network":"ws"}})"},
        {"vless://id@h.example?security=TLS&type=",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"h.example","port":443,"users":[{"id":"id","encryption":"none"}]}]},)"
         R"("streamSettings":{"network":""}})"},
        // Empty encryption stays empty; an empty flow is not written.
        {"vless://id@h.example?encryption=&flow=",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"h.example","port":443,"users":[{"id":"id","encryption":""}]}]},)"
         R"("streamSettings":{"network":"tcp"}})"},
        // IPv6 literal without brackets; non-ASCII written as UTF-8.
        {"vless://id@[2001:db8::1]:2053?security=reality&pbk=k&spx=%2F%D0%BF%D1%83%D1%82%D1%8C#🇳🇱 NL",
         R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"2001:db8::1","port":2053,"users":[{"id":"id","encryption":"none"}]}]},)"
         R"("streamSettings":{"network":"tcp","security":"reality","realitySettings":{"serverName":"","publicKey":"k","shortId":"","fingerprint":"chrome","spiderX":"/путь"}}})"},
    };
    // Links are decoded as UTF-8 because the last one carries raw non-ASCII characters in its
    // fragment. The link is printed on failure, as it is what tells the cases apart.
    for (const Case &c : cases)
        EXPECT_EQ(built(QString::fromUtf8(c.link)), singleNode(c.outbound)) << c.link;
}

TEST(XrayConfig, OutboundTakesTheTrimmedLinkAndStepsTakeItAsGiven)
{
    const QString link = QStringLiteral("  vless://id@h.example?type=xhttp \n");
    // The outbound step writes just the network name. The path "/" and mode "auto" seen for xhttp
    // in the whole configurations are added later, so this result alone is not yet complete for
    // that transport.
    EXPECT_EQ(NodeOutbound::of(NodeLink::parse(link)).value().dump(),
              R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"h.example","port":443,"users":[{"id":"id","encryption":"none"}]}]},"streamSettings":{"network":"xhttp"}})");
    // The same spaces and newline that parse accepts make this chain throw, so a caller has to
    // trim a link before starting it.
    EXPECT_THROW(XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, false), LinkUriError);
}

TEST(XrayConfig, EchKeepsPresetListsAndFillsTheRest)
{
    // Six entries, one for each way ECH can be met: a preset list is kept, an empty list counts as
    // not set, and a missing tlsSettings object is created to hold the list. The Reality outbound,
    // the trojan outbound and the bare string must come out unchanged, so the step has to check
    // protocol, security and even the entry's type before it writes.
    const QString base = QStringLiteral(
        R"({"outbounds":[)"
        R"({"protocol":"vless","streamSettings":{"security":"tls","tlsSettings":{"serverName":"a.example","echConfigList":"AEX+preset"}}},)"
        R"({"protocol":"vless","streamSettings":{"security":"tls","tlsSettings":{"serverName":"b.example","echConfigList":""}}},)"
        R"({"protocol":"vless","streamSettings":{"security":"tls"}},)"
        R"({"protocol":"vless","streamSettings":{"security":"reality","realitySettings":{}}},)"
        R"({"protocol":"trojan","streamSettings":{"security":"tls"}},"text"]})");
    // The link carries neither "sni" nor "host", so the name in the second list can only come from
    // that outbound's own serverName. The third outbound has no serverName and gets the resolver
    // URL alone. With routing off, the missing log, inbounds and exits are not added either.
    EXPECT_EQ(XrayConfig::build(base, QStringLiteral("vless://x@y"), false).toStdString(),
              R"({"outbounds":[)"
              R"({"protocol":"vless","streamSettings":{"security":"tls","tlsSettings":{"serverName":"a.example","echConfigList":"AEX+preset"}}},)"
              R"({"protocol":"vless","streamSettings":{"security":"tls","tlsSettings":{"serverName":"b.example","echConfigList":"b.example+https://1.1.1.1/dns-query"}}},)"
              R"({"protocol":"vless","streamSettings":{"security":"tls","tlsSettings":{"echConfigList":"https://1.1.1.1/dns-query"}}},)"
              R"({"protocol":"vless","streamSettings":{"security":"reality","realitySettings":{}}},)"
              R"({"protocol":"trojan","streamSettings":{"security":"tls"}},"text"]})");
}

TEST(XrayConfig, ReadsShadowsocksCredentialsInEveryBase64Form)
{
    const std::string server = R"({"protocol":"shadowsocks","settings":{"servers":[)";
    // There is no tag here, while a vless outbound is already tagged "proxy". That is why the
    // balanced configuration shows a Shadowsocks node's tag as its last key: it is appended, not
    // replaced in place.
    const std::string tcp = R"(]},"streamSettings":{"network":"tcp"}})";
    struct Case {
        const char *link;
        std::string outbound;
    };
    // Query and fragment leave no trace in the result: plugin=x is dropped, and each usable link
    // gives plain tcp. Expecting "null" stands for an empty optional, not for an outbound with
    // null in it.
    const Case cases[] = {
        // URL-safe alphabet, padding left off.
        {"ss://YWVzLTI1Ni1nY206cD4-Pw@198.51.100.20:8388#a",
         server + R"({"address":"198.51.100.20","port":8388,"method":"aes-256-gcm","password":"p>>?"})" + tcp},
        {"ss://MjAyMi1ibGFrZTMtYWVzLTEyOC1nY206az4_fm9r@[2001:db8::2]:443",
         server + R"({"address":"2001:db8::2","port":443,"method":"2022-blake3-aes-128-gcm","password":"k>?~ok"})" + tcp},
        // Standard alphabet with percent-escaped padding, port by default.
        {"ss://YWVzLTI1Ni1nY206cD4%2BPw%3D%3D@h.example",
         server + R"({"address":"h.example","port":443,"method":"aes-256-gcm","password":"p>>?"})" + tcp},
        // The password keeps every ":" after the first.
        {"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwYTpzczp3b3Jk@192.0.2.30:8000/?plugin=x#n",
         server + R"({"address":"192.0.2.30","port":8000,"method":"chacha20-ietf-poly1305","password":"pa:ss:word"})" + tcp},
        {"ss://YWVzLTEyOC1nY2060L_QsNGA0L7Qu9GM@192.0.2.31:1",
         server + R"({"address":"192.0.2.31","port":1,"method":"aes-128-gcm","password":"пароль"})" + tcp},
        // Unusable: plain-text credentials, no host, no user info, an empty
        // side, no ":", bytes that are not UTF-8, a broken URI, the legacy
        // form with everything in Base64.
        {"ss://aes-256-gcm:secret@192.0.2.30:8388", "null"},
        {"ss://YWVzLTI1Ni1nY206cD4-Pw@:8388", "null"},
        {"ss://192.0.2.30:8388", "null"},
        {"ss://OnB3@192.0.2.30:1", "null"},
        {"ss://YWVzOg@192.0.2.30:1", "null"},
        {"ss://bWV0aG9k@192.0.2.30:1", "null"},
        {"ss://__4@192.0.2.30:1", "null"},
        {"ss://YWVzLTI1Ni1nY206cD4-Pw@h.example:port", "null"},
        {"ss://YWVzLTI1Ni1nY206cEAxLjIuMy40Ojg=", "null"},
        {"ss://Y@192.0.2.30:1", "null"},
    };
    for (const Case &c : cases) {
        // Parsing happens outside any exception check, so even the URI with the word "port" as its
        // port must get through parse and be turned down by NodeOutbound::of with an empty
        // optional. value_or then makes that a JSON null, which dumps as "null", and one string
        // comparison covers both outcomes.
        const std::optional<Json> outbound = NodeOutbound::of(NodeLink::parse(QString::fromUtf8(c.link)));
        EXPECT_EQ(outbound.value_or(Json()).dump(), c.outbound) << c.link;
    }
}

TEST(XrayConfig, RuRoutingOnWithAnEmptyListOnlySniffs)
{
    const QString link = QStringLiteral("vless://id@h.example");
    // The flag alone switches sniffing on, but a routing block needs at least one domain. With an
    // empty list no "routing" key may appear, not even one with empty rules.
    EXPECT_EQ(XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, true, {}).toStdString(),
              R"({"log":{"loglevel":"warning"},"inbounds":)" + kSniffedInbounds + R"(,"outbounds":[)"
                  R"({"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"h.example","port":443,"users":[{"id":"id","encryption":"none"}]}]},"streamSettings":{"network":"tcp"}},)"
                  + kDirectAndBlackhole + "]}");
    // The reverse case: domains without the flag change nothing. Equality with the input text also
    // shows that nodeConfig already writes the compact form build returns, and that a plain tcp
    // link gives build nothing to add.
    EXPECT_EQ(XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, false, {"domain:a.ru"}),
              XrayDesktopConfig::nodeConfig(link));
}

TEST(XrayConfig, RuRoutingNamesTheFreedomOutbound)
{
    struct Case {
        const char *base;
        const char *expected;
    };
    // The first freedom outbound is the target of the rule. Its tag is kept when it is a non-empty
    // string, as with "free"; an empty tag or the number 7 is overwritten with "direct", since the
    // rule needs a name to point at. If there is no freedom outbound, one is appended, so the
    // first outbound stays the default. Rules are tried in order and the first match wins, so the
    // new rule goes ahead of the old one, while an existing domainStrategy such as "AsIs" is
    // respected.
    const Case cases[] = {
        {R"({"outbounds":[{"protocol":"vless"},{"protocol":"freedom","tag":"free"}]})",
         R"({"outbounds":[{"protocol":"vless"},{"protocol":"freedom","tag":"free"}],"routing":{"domainStrategy":"IPIfNonMatch","rules":[{"type":"field","domain":["domain:a.ru","domain:b.com"],"outboundTag":"free"}]}})"},
        {R"({"outbounds":[{"protocol":"freedom","tag":""},{"protocol":"freedom","tag":"second"}]})",
         R"({"outbounds":[{"protocol":"freedom","tag":"direct"},{"protocol":"freedom","tag":"second"}],"routing":{"domainStrategy":"IPIfNonMatch","rules":[{"type":"field","domain":["domain:a.ru","domain:b.com"],"outboundTag":"direct"}]}})"},
        {R"({"outbounds":[{"protocol":"freedom","tag":7}]})",
         R"({"outbounds":[{"protocol":"freedom","tag":"direct"}],"routing":{"domainStrategy":"IPIfNonMatch","rules":[{"type":"field","domain":["domain:a.ru","domain:b.com"],"outboundTag":"direct"}]}})"},
        {R"({"routing":{"rules":[{"old":1}],"domainStrategy":"AsIs"},"outbounds":[{"protocol":"vless"}]})",
         R"({"routing":{"rules":[{"type":"field","domain":["domain:a.ru","domain:b.com"],"outboundTag":"direct"},{"old":1}],"domainStrategy":"AsIs"},"outbounds":[{"protocol":"vless"},{"protocol":"freedom","tag":"direct"}]})"},
    };
    for (const Case &c : cases) {
        Json config = Json::parse(c.base);
        // Changes the parsed tree in place. None of the bases has inbounds, so this step must cope
        // without them.
        XrayConfig::applyRuRouting(config, {"domain:a.ru", "domain:b.com"});
        EXPECT_EQ(config.dump(), c.expected) << c.base;
    }
}

TEST(XrayConfig, BalancedNumbersUsableNodesAndKeepsEachNodesTransport)
{
    const QString first = QStringLiteral("vless://id-0@192.0.2.1:443?type=xhttp&path=%2Fone&security=reality&pbk=K0#A");
    const QString second = QStringLiteral("vless://id-1@192.0.2.2:8443?type=splithttp&host=cdn.example&mode=packet-up&security=tls&sni=two.example#B");
    // Each node is a configuration text paired with the link it was made from. The link has to
    // travel along because host, path and mode of an xhttp node are read from it, and pairing the
    // wrong one would give a node another node's transport.
    const QList<BalancedNode> nodes = {{XrayDesktopConfig::nodeConfig(first), first},
                                       {XrayDesktopConfig::nodeConfig(second), second}};
    // The first line has plain-text credentials and yields no outbound. It must not use up a
    // number: the second line becomes proxy-2, directly after proxy-0 and proxy-1, and not
    // proxy-3.
    const QStringList ssLines = {QStringLiteral("ss://aes-256-gcm:plain@192.0.2.3:8388"),
                                 QStringLiteral("ss://YWVzLTI1Ni1nY206cD4-Pw@192.0.2.4:8388#C")};
    const QList<NodeLink> ssLinks = {NodeLink::parse(ssLines[0]), NodeLink::parse(ssLines[1])};

    // Each vless node is renamed where its tag already stands, after the protocol. The first takes
    // path "/one" and the default mode "auto", the second takes "packet-up" and the default path
    // "/", which shows that no setting leaks from one node into the next. The usual exits follow
    // the last proxy.
    const std::string outbounds =
        R"("outbounds":[)"
        R"({"protocol":"vless","tag":"proxy-0","settings":{"vnext":[{"address":"192.0.2.1","port":443,"users":[{"id":"id-0","encryption":"none"}]}]},)"
        R"("streamSettings":{"network":"xhttp","security":"reality","realitySettings":{"serverName":"","publicKey":"K0","shortId":"","fingerprint":"chrome","spiderX":""},"xhttpSettings":{"path":"/one","mode":"auto"}}},)"
        R"({"protocol":"vless","tag":"proxy-1","settings":{"vnext":[{"address":"192.0.2.2","port":8443,"users":[{"id":"id-1","encryption":"none"}]}]},)"
        R"("streamSettings":{"network":"xhttp","security":"tls","tlsSettings":{"serverName":"two.example","echConfigList":"two.example+https://1.1.1.1/dns-query"},"xhttpSettings":{"host":"cdn.example","path":"/","mode":"packet-up"}}},)"
        R"({"protocol":"shadowsocks","settings":{"servers":[{"address":"192.0.2.4","port":8388,"method":"aes-256-gcm","password":"p>>?"}]},"streamSettings":{"network":"tcp"},"tag":"proxy-2"},)"
        + kDirectAndBlackhole + "]";
    // The selector is matched as a prefix of outbound tags, so "proxy-" covers proxy-0, proxy-1
    // and so on. A proxy whose tag does not start this way would be neither probed nor balanced.
    const std::string observatory =
        R"("observatory":{"subjectSelector":["proxy-"],"probeURL":"https://www.gstatic.com/generate_204","probeInterval":"10s","enableConcurrency":true})";
    // The balancer takes the bare name "proxy", which the selector's trailing hyphen keeps apart
    // from the numbered tags. The fallback is proxy-0, the one number that exists however many
    // nodes are usable. The leastPing strategy depends on the observatory above for its
    // measurements.
    const std::string balancers =
        R"("balancers":[{"tag":"proxy","selector":["proxy-"],"fallbackTag":"proxy-0","strategy":{"type":"leastPing"}}])";
    // Matches all TCP and UDP traffic, so it has to stay the last rule; anything placed after it
    // would never be reached.
    const std::string catchAll = R"({"type":"field","network":"tcp,udp","balancerTag":"proxy"})";

    // Domains are passed here with the flag off, and only the catch-all rule is expected. The
    // routing block itself must still exist, because the balancer is reached through it.
    EXPECT_EQ(XrayConfig::buildBalanced(nodes, {"domain:a.ru"}, false, ssLinks).toStdString(),
              R"({"log":{"loglevel":"warning"},"inbounds":)" + kInbounds + "," + outbounds + "," + observatory
                  + R"(,"routing":{"domainStrategy":"IPIfNonMatch","rules":[)" + catchAll + "]," + balancers + "}}");
    // With the flag on, two things change: the inbounds gain sniffing, and the domain rule appears
    // in front of the catch-all, so listed domains leave directly before the balancer can take
    // them.
    EXPECT_EQ(XrayConfig::buildBalanced(nodes, {"domain:a.ru"}, true, ssLinks).toStdString(),
              R"({"log":{"loglevel":"warning"},"inbounds":)" + kSniffedInbounds + "," + outbounds + "," + observatory
                  + R"(,"routing":{"domainStrategy":"IPIfNonMatch","rules":[)"
                  + R"({"type":"field","domain":["domain:a.ru"],"outboundTag":"direct"},)" + catchAll + "],"
                  + balancers + "}}");
    // The engine's split of a mixed list gives the same document.
    EXPECT_EQ(XrayDesktopConfig::balancedConfig({first, QStringLiteral("trojan://x@y"), ssLines[0], second, ssLines[1]},
                                                true, {"domain:a.ru"}),
              XrayConfig::buildBalanced(nodes, {"domain:a.ru"}, true, ssLinks));
}

TEST(XrayConfig, BalancedTakesLogInboundsAndExitsFromTheFirstNodeOnly)
{
    const QString link = QStringLiteral("vless://id@192.0.2.1");
    // The second node's log, inbounds and "extra" key must vanish, and the third has no proxy, so
    // it adds no outbound and uses no number. The first node lists its exits ahead of its proxy
    // and under other tags, which the merge has to undo.
    const QList<BalancedNode> nodes = {
        {QStringLiteral(R"({"log":{"loglevel":"debug"},"inbounds":[],"outbounds":[{"protocol":"blackhole","tag":"bh","x":1},{"protocol":"freedom","tag":"out","settings":{}},{"protocol":"vless","tag":"t"}]})"),
         link},
        {QStringLiteral(R"({"log":{"loglevel":"none"},"inbounds":[{"tag":"other"}],"outbounds":[{"protocol":"vless","tag":"t2"}],"extra":1})"),
         link},
        {QStringLiteral(R"({"outbounds":[{"protocol":"freedom"}]})"), link},
    };
    // Worked through: tags "t" and "t2" become proxy-0 and proxy-1, then "out" becomes "direct"
    // and "bh" becomes "blackhole", in that order although the source lists the blackhole first.
    // The fixed names matter because the domain rule points at "direct". Other keys of an exit,
    // such as settings or x, are carried over. The empty inbounds list stays empty even with
    // sniffing on.
    EXPECT_EQ(XrayConfig::buildBalanced(nodes, {"domain:a.ru"}, true, {}).toStdString(),
              R"({"log":{"loglevel":"debug"},"inbounds":[],"outbounds":[{"protocol":"vless","tag":"proxy-0"},{"protocol":"vless","tag":"proxy-1"},)"
              R"({"protocol":"freedom","tag":"direct","settings":{}},{"protocol":"blackhole","tag":"blackhole","x":1}],)"
              R"("observatory":{"subjectSelector":["proxy-"],"probeURL":"https://www.gstatic.com/generate_204","probeInterval":"10s","enableConcurrency":true},)"
              R"("routing":{"domainStrategy":"IPIfNonMatch","rules":[{"type":"field","domain":["domain:a.ru"],"outboundTag":"direct"},)"
              R"({"type":"field","network":"tcp,udp","balancerTag":"proxy"}],"balancers":[{"tag":"proxy","selector":["proxy-"],"fallbackTag":"proxy-0","strategy":{"type":"leastPing"}}]}})");

    // A first node with nothing to take over: no log or inbounds key is invented, but both exits
    // are created. Its empty outbounds list is acceptable because the Shadowsocks link provides
    // the one proxy, which then starts at proxy-0.
    const QList<BalancedNode> bare = {{QStringLiteral(R"({"outbounds":[]})"), link}};
    EXPECT_EQ(XrayConfig::buildBalanced(bare, {}, false, {NodeLink::parse(QStringLiteral("ss://YWVzOnA@192.0.2.9:1"))}).toStdString(),
              R"({"outbounds":[{"protocol":"shadowsocks","settings":{"servers":[{"address":"192.0.2.9","port":1,"method":"aes","password":"p"}]},"streamSettings":{"network":"tcp"},"tag":"proxy-0"},)"
              R"({"tag":"direct","protocol":"freedom"},{"tag":"blackhole","protocol":"blackhole"}],)"
              R"("observatory":{"subjectSelector":["proxy-"],"probeURL":"https://www.gstatic.com/generate_204","probeInterval":"10s","enableConcurrency":true},)"
              R"("routing":{"domainStrategy":"IPIfNonMatch","rules":[{"type":"field","network":"tcp,udp","balancerTag":"proxy"}],"balancers":[{"tag":"proxy","selector":["proxy-"],"fallbackTag":"proxy-0","strategy":{"type":"leastPing"}}]}})");
}

TEST(XrayConfig, BalancedReadsEachNodesTopLevelOutboundsOnly)
{
    const QString link = QStringLiteral("vless://id@192.0.2.1");
    // Has an exit but no proxy, so the numbering starts with the configuration under test, whose
    // first usable outbound must therefore become proxy-0.
    const QString first = QStringLiteral(R"({"outbounds":[{"protocol":"freedom"}]})");
    struct Case {
        const char *config;
        const char *proxies;
    };
    // An "outbounds" list nested under "log" is not looked at, and of two keys with the same name
    // the later one counts. The value 18446744073709551615 is the largest unsigned 64-bit number
    // and must survive unrounded. Entries that are no vless object are passed over, so in the
    // third case the entry tagged "second" becomes proxy-0. If "outbounds" is missing or is no
    // list, the node adds nothing and the build goes on.
    const Case cases[] = {
        {R"({"log":{"outbounds":[{"protocol":"vless","tag":"nested"}]},"outbounds":[{"protocol":"vless","n":[1,-2,3.5,true,null,{"k":"в"}],"o":{}}],"z":[[{}]]})",
         R"([{"protocol":"vless","n":[1,-2,3.5,true,null,{"k":"в"}],"o":{},"tag":"proxy-0"}])"},
        {R"({"outbounds":[{"protocol":"vless","tag":"old"}],"outbounds":[{"protocol":"vless","tag":"new","x":18446744073709551615}]})",
         R"([{"protocol":"vless","tag":"proxy-0","x":18446744073709551615}])"},
        {R"({"outbounds":[{"protocol":"dns"},[{"protocol":"vless"}],{"protocol":"vless","tag":"second"}]})",
         R"([{"protocol":"vless","tag":"proxy-0"}])"},
        {R"({"outbounds":{"protocol":"vless"},"x":1})", "[]"},
        {R"({"outbounds":"vless"})", "[]"},
        {R"({})", "[]"},
    };
    for (const Case &c : cases) {
        const QList<BalancedNode> nodes = {{first, link}, {QString::fromUtf8(c.config), link}};
        const std::string proxies = std::string(c.proxies);
        // Keeps one usable proxy in each case. Where the expected list is "[]", buildBalanced
        // would otherwise throw because no node gives a proxy outbound.
        const NodeLink ss = NodeLink::parse(QStringLiteral("ss://YWVzOnA@192.0.2.9:1"));
        const Json config = Json::parse(XrayConfig::buildBalanced(nodes, {}, false, {ss}).toStdString());
        Json outbounds = config["outbounds"];
        // The tail always has these three entries, so cutting it leaves just what the tested
        // configuration contributed.
        outbounds.erase(outbounds.end() - 3, outbounds.end()); // the Shadowsocks node, direct, blackhole
        EXPECT_EQ(outbounds.dump(), proxies) << c.config;
    }
    for (const char *broken : {"[]", "[{\"outbounds\":[]}]", "{\"outbounds\":[", "1", ""}) {
        const QList<BalancedNode> nodes = {{first, link}, {QString::fromUtf8(broken), link}};
        EXPECT_THROW(XrayConfig::buildBalanced(nodes, {}, false, {}), std::invalid_argument) << broken;
    }
}

TEST(XrayConfig, BalancedProbesTheConfiguredConnectivityCheck)
{
    AppConfig config = AppConfig::defaults();
    config.connectivityCheckUrl = QStringLiteral("https://check.example/generate_204");
    // The probe URL is not a parameter of buildBalanced; it is read from the process-wide
    // AppConfig, so it has to be set before the call.
    AppConfig::setInstance(config);
    const QString link = QStringLiteral("vless://id@192.0.2.1");
    const std::string out = XrayConfig::buildBalanced({{XrayDesktopConfig::nodeConfig(link), link}}, {}, false, {}).toStdString();
    // Put back before the check below, because the other balanced tests expect the default probe
    // URL and share the same instance.
    AppConfig::setInstance(AppConfig::defaults());
    EXPECT_NE(out.find(R"("probeURL":"https://check.example/generate_204")"), std::string::npos) << out;
}

TEST(XrayConfig, FailuresCarryTheirMessages)
{
    const QString link = QStringLiteral("vless://id@192.0.2.1");
    struct Case {
        std::function<void()> call;
        // Compared as a whole against what(), so a change of wording in the builder has to be made
        // here too.
        const char *message;
    };
    // An empty node list is refused even though a usable Shadowsocks link is given, as the first
    // node supplies the base of the document. The scheme is compared exactly: "VLESS" in capitals
    // is no vless link. A text that is valid JSON but a list, and one that is not JSON at all,
    // give the same message. The port "8o" ends in a letter, and the IPv6 host lacks its closing
    // bracket.
    const Case cases[] = {
        {[] { XrayConfig::buildBalanced({}, {}, false, {NodeLink::parse(QStringLiteral("ss://YWVzOnA@h:1"))}); },
         "buildBalanced needs at least one node"},
        {[] { XrayConfig::buildBalanced({{QStringLiteral(R"({"outbounds":[{"protocol":"freedom"}]})"), QStringLiteral("vless://a@b")}},
                                        {}, false, {NodeLink::parse(QStringLiteral("ss://plain:text@h:1"))}); },
         "no node gives a proxy outbound"},
        {[] { XrayDesktopConfig::balancedConfig({QStringLiteral("ss://YWVzOnA@h:1"), QStringLiteral("VLESS://a@b")}, false, {}); },
         "connectBalanced: no vless link"},
        {[link] { XrayConfig::build(QStringLiteral(R"({"inbounds":[]})"), link + "?type=xhttp", false); },
         "the core configuration has no outbounds list"},
        {[link] { XrayConfig::build(QStringLiteral("[1]"), link, false); }, "the core configuration must be a JSON object"},
        {[link] { XrayConfig::build(QStringLiteral("{"), link, false); }, "the core configuration must be a JSON object"},
        {[] { XrayDesktopConfig::nodeConfig(QStringLiteral("vless://id@h:8o")); }, "invalid link: invalid port"},
        {[] { XrayDesktopConfig::balancedConfig({QStringLiteral("vless://id@[::1")}, false, {}); },
         "invalid link: invalid host"},
    };
    for (const Case &c : cases) {
        // The exception type is checked as well: anything not derived from std::invalid_argument
        // escapes the handler and fails the test. A call that returns normally is recorded as a
        // failure with the message it should have carried.
        try {
            c.call();
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
