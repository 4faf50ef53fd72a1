/*
 * Checks how a subscription line is read: parsing into name, host and port, telling VLESS from
 * Shadowsocks lines by prefix, and the value of a default record. Parsing is lenient, so odd input
 * yields defaults instead of an error, and the original line is kept unchanged.
 */
#include "subscription/vless_link.h"

#include <gtest/gtest.h>

using namespace qrion;

TEST(VlessLink, ReadsNameHostAndPortOfEveryLinkForm)
{
    struct Case {
        const char *uri;
        const char *name;
        const char *host;
        qint64 port;
    };
    // A missing, empty or non-numeric port becomes 443, but a number is taken as it stands, so
    // 70000 comes through without a range check. A missing or empty name becomes "VPN". Percent
    // escapes are decoded only if the result is valid text: "%FF%FE" and "50%" stay as written,
    // and "+" is not turned into a space. IPv6 hosts keep their brackets.
    const Case cases[] = {
        {"vless://id@192.0.2.10:8443?type=tcp#X", "X", "192.0.2.10", 8443},
        {"vless://id@192.0.2.10?type=tcp", "VPN", "192.0.2.10", 443},
        {"vless://id@192.0.2.10:8443#", "VPN", "192.0.2.10", 8443},
        {"vless://id@192.0.2.1:1#a#b", "a#b", "192.0.2.1", 1},
        {"vless://id@h.example#%F0%9F%87%A9%F0%9F%87%AA%20Germany", "🇩🇪 Germany", "h.example", 443},
        {"vless://id@h.example#Node+1", "Node+1", "h.example", 443},
        {"vless://id@h.example#50%", "50%", "h.example", 443},
        {"vless://id@h.example#%FF%FE", "%FF%FE", "h.example", 443},
        {"vless://id@h.example#🇳🇱 Amsterdam", "🇳🇱 Amsterdam", "h.example", 443},
        {"vless://id@192.0.2.10:abc", "VPN", "192.0.2.10", 443},
        {"vless://id@192.0.2.10:", "VPN", "192.0.2.10", 443},
        {"vless://id@192.0.2.10:70000", "VPN", "192.0.2.10", 70000},
        {"vless://no-at-sign.example:8443?x=1#n", "n", "", 443},
        {"vless://id@[2001:db8::1]:443/?x=1", "VPN", "[2001:db8::1]", 443},
        {"vless://id@[2001:db8::1]:8443", "VPN", "[2001:db8::1]", 8443},
        {"vless://id@Host.Example.:80/path", "VPN", "Host.Example.", 80},
        // Only the first "@" starts the authority; a fragment "@" is not used
        // when one comes earlier.
        {"vless://id@h.example:2053#mail@x", "mail@x", "h.example", 2053},
        {"", "VPN", "", 443},
    };
    for (const Case &c : cases) {
        const VlessLink link = VlessLink::parse(QString::fromUtf8(c.uri));
        EXPECT_EQ(link.uri(), QString::fromUtf8(c.uri));
        EXPECT_EQ(link.name(), QString::fromUtf8(c.name)) << c.uri;
        EXPECT_EQ(link.host(), QString::fromUtf8(c.host)) << c.uri;
        EXPECT_EQ(link.port(), c.port) << c.uri;
    }
}

TEST(VlessLink, KindTestsAreCaseSensitivePrefixes)
{
    struct Case {
        const char *line;
        bool vless;
        bool shadowsocks;
    };
    const Case cases[] = {
        {"vless://id@h:1", true, false},
        {"ss://YWVz@h:1", false, true},
        {"VLESS://id@h:1", false, false},
        {"SS://YWVz@h:1", false, false},
        {" vless://id@h:1", false, false},
        {"vmess://abc", false, false},
        {"vless:/id@h", false, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VlessLink::isVlessLine(c.line), c.vless) << c.line;
        EXPECT_EQ(VlessLink::isShadowsocksLine(c.line), c.shadowsocks) << c.line;
    }
}

TEST(VlessLink, DefaultRecordIsTheEmptyLine)
{
    // A default record has no line at all but still a name to show, the same "VPN" that parsing an
    // empty line gives.
    const VlessLink link;
    EXPECT_EQ(link.uri(), QString());
    EXPECT_EQ(link.name(), "VPN");
}
