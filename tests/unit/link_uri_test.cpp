#include "subscription/link_uri.h"

#include <gtest/gtest.h>

using namespace qrion;

TEST(LinkUri, ReadsTheAuthority)
{
    struct Case {
        const char *text;
        const char *userInfo;
        const char *host;
        int port;
    };
    const Case cases[] = {
        {"vless://id@h.example:8443/p?q=1#f", "id", "h.example", 8443},
        {"vless://id@h.example", "id", "h.example", 443},
        {"vless://id@h.example:", "id", "h.example", 443},
        {"vless://id@h.example:00080", "id", "h.example", 80},
        {"vless://a%2Bb+c%40d@h.example", "a+b+c@d", "h.example", 443},
        {"vless://id@[2001:db8::1]:2053", "id", "2001:db8::1", 2053},
        {"vless://id@[::ffff:192.0.2.1]", "id", "::ffff:192.0.2.1", 443},
        {"vless://id@[1:2:3:4:5:6:7:8]:1", "id", "1:2:3:4:5:6:7:8", 1},
        {"vless://id@[v1.fe80]:1", "id", "v1.fe80", 1},
        {"vless://id@%68.example", "id", "h.example", 443},
        {"vless://h.example:65535", "", "h.example", 65535},
        {"vless:opaque", "", "", 443},
        {"relative/path?type=xhttp", "", "", 443},
    };
    for (const Case &c : cases) {
        const LinkUri uri = LinkUri::parse(c.text);
        EXPECT_EQ(uri.userInfo(), c.userInfo) << c.text;
        EXPECT_EQ(uri.host(), c.host) << c.text;
        EXPECT_EQ(uri.port(443), c.port) << c.text;
    }
}

TEST(LinkUri, ReadsQueryParametersAsFormFields)
{
    const LinkUri uri = LinkUri::parse(
        "vless://id@h?path=%2Fa+b%2Bc&sid=old&sid=new&sni&fp=&&spx=/x?y=1&x=%E2%9C%93#frag?type=ignored");
    EXPECT_EQ(uri.queryParameter("path"), "/a b+c");
    EXPECT_EQ(uri.queryParameter("sid"), "new");
    EXPECT_EQ(uri.queryParameter("sni"), "");
    EXPECT_EQ(uri.queryParameter("fp"), "");
    EXPECT_EQ(uri.nonEmptyQueryParameter("fp"), std::nullopt);
    EXPECT_EQ(uri.queryParameter("spx"), "/x?y=1");
    EXPECT_EQ(uri.queryParameter("x"), "\u2713");
    EXPECT_EQ(uri.queryParameter("type"), std::nullopt);
    EXPECT_EQ(uri.queryParameter("absent"), std::nullopt);
}

TEST(LinkUri, RejectsWhatRfc3986Rejects)
{
    const char *const cases[] = {
        "1vless://id@h",             // scheme must begin with a letter
        "://id@h",                   // empty scheme
        "vl ess://id@h",             // space in the scheme
        "vless://id@h:80a",          // non-numeric port
        "vless://id@h:65536",        // port beyond 16 bits
        "vless://id@h:99999999999999999999",
        "vless://i d@h",             // space in the user info
        "vless://id@@h",             // "@" in the user info
        "vless://id@h%zz",           // broken escape in the host
        "vless://id%4@h",            // broken escape in the user info
        "vless://id%FF@h",           // user info that is not UTF-8
        "vless://id@h st",           // space in the host
        "vless://id@[2001:db8::1",   // unclosed IP literal
        "vless://id@[2001:db8::1]x", // text after the literal
        "vless://id@[not-an-ip]:1",
        "vless://id@[1:2:3:4:5:6:7:8:9]",
        "vless://id@[1::2::3]",
        "vless://id@[::256.1.1.1]",
        "vless://id@h?sni=%G1",      // broken escape in the query
        "vless://id@h?sni=%C3%28",   // query value that is not UTF-8
    };
    for (const char *text : cases)
        EXPECT_THROW(LinkUri::parse(text), LinkUriError) << text;
    EXPECT_THROW(LinkUri::parse(std::string_view("vless://id@h\xff", 13)), LinkUriError);
}

TEST(LinkUri, FailureNamesTheFaultButNotTheLink)
{
    try {
        LinkUri::parse("vless://secret-id@h:port");
        FAIL();
    } catch (const LinkUriError &e) {
        EXPECT_STREQ(e.what(), "invalid link: invalid port");
    }
}
