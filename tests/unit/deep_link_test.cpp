/*
 * Pins how a link text becomes an optional link value and how that value is written out as one
 * JSON line. The first test runs a table of texts through parseDeepLink. The second hands fresh
 * parse results to deepLinkJson, so a change in the parser can break both.
 */
#include "subscription/deep_link.h"

#include <gtest/gtest.h>

using namespace qrion;

TEST(DeepLink, ParsesTheFourKindsAndRejectsTheRest)
{
    struct Case {
        const char *text;
        std::optional<DeepLink> expected;
    };
    const std::vector<Case> cases = {
        {"qrion://sub?url=https%3A%2F%2Fs.example%2Fsub%2Fabc", SubscriptionDeepLink{"https://s.example/sub/abc"}},
        {"  QRION://SUB?url=https://s.example/sub/abc  ", SubscriptionDeepLink{"https://s.example/sub/abc"}},
        {"qrion:subscription?url=https://s.example/sub/abc", SubscriptionDeepLink{"https://s.example/sub/abc"}},
        {"qrion://sub?sub=https://s.example/sub/x", SubscriptionDeepLink{"https://s.example/sub/x"}},
        {"qrion://sub?url=&sub=https://s.example/sub/x", std::nullopt},
        {"qrion://sub?url=https://s.example/sub/x?a=1&b=2", SubscriptionDeepLink{"https://s.example/sub/x?a=1"}},
        {"qrion://sub?url=+https://s.example/a+", SubscriptionDeepLink{"https://s.example/a"}},
        {"qrion://sub", std::nullopt},
        {"qrion://restore?code=%20abc%20", RestoreDeepLink{"abc"}},
        {"qrion:account?token=tok-1", RestoreDeepLink{"tok-1"}},
        {"qrion://restore?code=c1&token=t1", RestoreDeepLink{"c1"}},
        {"qrion://restore?code=&token=t1", std::nullopt},
        {"qrion://restore", std::nullopt},
        {"qrion://paid", PaymentReturnDeepLink{}},
        {"qrion:Payment?x=1", PaymentReturnDeepLink{}},
        {"qrion://pay", PaymentReturnDeepLink{}},
        {"qrion://toggle", ToggleDeepLink{}},
        {"qrion:///toggle", ToggleDeepLink{}},
        {"qrion://other", std::nullopt},
        {"https://sub?url=https://s.example", std::nullopt},
        {"", std::nullopt},
        {"qrion://[bad?url=x", std::nullopt},
        {"not a url at all", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseDeepLink(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(DeepLink, JsonLineForSupportStaff)
{
    EXPECT_EQ(deepLinkJson(parseDeepLink("qrion://sub?url=https://s.example/sub/абв")),
              QString::fromUtf8(R"({"kind":"subscription","url":"https://s.example/sub/абв"})"));
    // The quote inside the code must come out escaped, or the line would no longer be valid JSON.
    EXPECT_EQ(deepLinkJson(parseDeepLink("qrion://restore?code=c\"1")), R"({"kind":"restore","code":"c\"1"})");
    EXPECT_EQ(deepLinkJson(parseDeepLink("qrion://paid")), R"({"kind":"payment"})");
    EXPECT_EQ(deepLinkJson(parseDeepLink("qrion://toggle")), R"({"kind":"toggle"})");
    // An unknown link is written as the JSON value null, so the output still parses.
    EXPECT_EQ(deepLinkJson(parseDeepLink("qrion://nothing")), "null");
}
