/*
 * Pins what a NodeLink takes from one subscription line. Parsing does not fail on a malformed
 * line: the text stays available as uri(), while the name, host and port fall back to "VPN", an
 * empty host and 443. The full fields come from a stricter reader, which either yields one shared
 * object or leaves a reason that fields() throws. A link can therefore have a usable name and port
 * and still have no fields.
 */
#include "subscription/node_link.h"

#include <gtest/gtest.h>

using namespace qrion;

TEST(NodeLink, ReadsNameHostAndPortOfEveryLinkForm)
{
    struct Case {
        const char *uri;
        const char *name;
        const char *host;
        // Wider than 16 bits because an out-of-range port is kept as written: the row with 70000
        // expects 70000 back.
        qint64 port;
    };
    // The name is all that follows the first "#", percent-decoded: "#a#b" gives "a#b" and a plus
    // stays a plus. Text that does not decode, such as "50%" or "%FF%FE", is kept unchanged.
    // Without an "@" there is no host, and the port is 443 even though the line says 8443. IPv6
    // hosts keep their brackets.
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
        const NodeLink link = NodeLink::parse(QString::fromUtf8(c.uri));
        EXPECT_EQ(link.uri(), QString::fromUtf8(c.uri));
        EXPECT_EQ(link.name(), QString::fromUtf8(c.name)) << c.uri;
        EXPECT_EQ(link.host(), QString::fromUtf8(c.host)) << c.uri;
        EXPECT_EQ(link.port(), c.port) << c.uri;
    }
}

// The kind comes from a case-sensitive scheme prefix of the trimmed line;
// only VLESS nodes stand alone.
TEST(NodeLink, KindIsACaseSensitivePrefixOfTheTrimmedLine)
{
    using Kind = NodeLink::Kind;
    struct Case {
        const char *line;
        Kind kind;
    };
    const Case cases[] = {
        {"vless://id@h:1", Kind::vless},
        {"ss://YWVz@h:1", Kind::shadowsocks},
        {" vless://id@h:1\n", Kind::vless},
        {"\tss://YWVz@h:1 ", Kind::shadowsocks},
        {"VLESS://id@h:1", Kind::unknown},
        {"SS://YWVz@h:1", Kind::unknown},
        {"vmess://abc", Kind::unknown},
        {"trojan://x@y", Kind::unknown},
        {"vless:/id@h", Kind::unknown},
        {"", Kind::unknown},
    };
    for (const Case &c : cases) {
        const NodeLink link = NodeLink::parse(QString::fromUtf8(c.line));
        EXPECT_EQ(link.kind(), c.kind) << c.line;
        EXPECT_EQ(link.isKnown(), c.kind != Kind::unknown) << c.line;
        EXPECT_EQ(link.standsAlone(), c.kind == Kind::vless) << c.line;
        // Trimming serves the kind alone; the stored line keeps its blanks and line break.
        EXPECT_EQ(link.uri(), QString::fromUtf8(c.line)) << c.line;
    }
}

// The fields are read once, from the trimmed line; a link the reader
// rejects keeps the reader's reason for whoever needs the fields.
TEST(NodeLink, ReadsItsFieldsOnceOrKeepsTheReasonTheyCannotBeRead)
{
    const NodeLink vless = NodeLink::parse(QStringLiteral(" vless://id@h.example:8443?type=xhttp&path=%2Fp#N "));
    ASSERT_NE(vless.fieldsIfRead(), nullptr);
    // Equal addresses show that both accessors hand out the same object, not two separate reads.
    EXPECT_EQ(&vless.fields(), vless.fieldsIfRead());
    EXPECT_EQ(vless.fields().host(), "h.example");
    // The argument is the fallback for a link without a port, so the written 8443 wins over 443.
    EXPECT_EQ(vless.fields().port(443), 8443);
    EXPECT_EQ(vless.fields().queryParameter("path"), "/p");
    // A copy shares the fields already read instead of reading the line again.
    const NodeLink copy = vless;
    EXPECT_EQ(copy.fieldsIfRead(), vless.fieldsIfRead());

    struct Case {
        const char *line;
        const char *reason;
    };
    // These reads are stricter than port(), which answers 443 for a port like "abc" where fields()
    // rejects "8o".
    const Case cases[] = {
        {"vless://id@h:8o", "invalid link: invalid port"},
        {"vless://id@[::1", "invalid link: invalid host"},
        {"trojan://x@y", "invalid link: not a node link"},
        {"", "invalid link: not a node link"},
    };
    for (const Case &c : cases) {
        const NodeLink link = NodeLink::parse(QString::fromUtf8(c.line));
        EXPECT_EQ(link.fieldsIfRead(), nullptr) << c.line;
        try {
            (void)link.fields();
            // Reached only if fields() returned without throwing, which has to count as a failure.
            ADD_FAILURE() << c.line;
        } catch (const LinkUriError &error) {
            EXPECT_STREQ(error.what(), c.reason) << c.line;
        }
    }
}

TEST(NodeLink, DefaultRecordIsTheEmptyLine)
{
    const NodeLink link;
    // A null QString equals an empty one, so this holds for either.
    EXPECT_EQ(link.uri(), QString());
    EXPECT_EQ(link.name(), "VPN");
    EXPECT_EQ(link.kind(), NodeLink::Kind::unknown);
}
