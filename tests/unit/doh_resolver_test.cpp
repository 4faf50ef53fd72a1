/*
 * Drives DohResolver against two local services and checks which one is asked, how long an address
 * is kept and which error is named. The first service is asked first; the second is asked when the
 * first fails or knows no address. Only a found address is cached. Time comes from the fixture's
 * `now`, which the tests move by hand, so an entry can expire without waiting.
 */
#include "fake_doh_service.h"
#include "qt_test_printers.h"
#include "run_task.h"
#include "scoped_app_config.h"
#include "net/doh_resolver.h"

#include <gtest/gtest.h>

using namespace qrion;
using namespace qrion::testing;
using namespace std::chrono_literals;

namespace {

class DohResolverTest : public ::testing::Test {
protected:
    DohResolver makeResolver()
    {
        DohResolver::Options options;
        options.services = {first.url(), second.url()};
        options.connectTimeout = 2s;
        // Kept short because one test lets a service stay silent and has to sit out this limit.
        options.receiveTimeout = 300ms;
        // The lambda reads `now` at the moment of the call, so moving it later affects a resolver
        // that already exists. It captures the fixture, which must therefore outlive the resolver.
        options.clock = [this] { return now; };
        return DohResolver(options);
    }

    QString resolve(DohResolver &resolver, const QString &host) { return runTask(resolver.resolve(host)); }

    // Returns the error's text for comparison. A success gives `no failure`, which no expected
    // message equals, so the check fails with a readable text.
    QString failure(DohResolver &resolver, const QString &host)
    {
        try {
            resolve(resolver, host);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("no failure");
    }

    ScopedAppConfig config{ScopedAppConfig::trustingTestCa()};
    FakeDohService first;
    FakeDohService second;
    QDateTime now = QDateTime::currentDateTime();
};

} // namespace

TEST_F(DohResolverTest, IpLiteralsPassThroughWithoutAQuestion)
{
    DohResolver resolver = makeResolver();
    for (const QString host : {"192.0.2.7", "::1", "2001:db8::5"})
        EXPECT_EQ(resolve(resolver, host), host);
    EXPECT_TRUE(first.server().requests().isEmpty());
    // Some parsers accept `127.1` as short for 127.0.0.1. Here it counts as a name, so it would be
    // looked up and not passed through.
    EXPECT_FALSE(DohResolver::isIpLiteral(QStringLiteral("127.1")));
    EXPECT_FALSE(DohResolver::isIpLiteral(QStringLiteral("node.example")));
}

TEST_F(DohResolverTest, AsksWithNameTypeAndAcceptAndSkipsAliases)
{
    // Type 5 is an alias (CNAME) whose data is another name, and type 1 is an IPv4 address. The
    // alias comes first, so a resolver that took the first record would return `edge.qrion.test.`
    // as an address.
    first.setAnswer("www.qrion.test",
                    {{"Status", 0},
                     {"Answer",
                      {{{"name", "www.qrion.test."}, {"type", 5}, {"TTL", 300}, {"data", "edge.qrion.test."}},
                       {{"name", "edge.qrion.test."}, {"type", 1}, {"TTL", 300}, {"data", "203.0.113.9"}}}}});
    DohResolver resolver = makeResolver();
    EXPECT_EQ(resolve(resolver, "www.qrion.test"), "203.0.113.9");
    ASSERT_EQ(first.server().requests().size(), 1);
    const TestRequest &asked = first.server().requests().first();
    EXPECT_EQ(asked.target, "/dns-query?name=www.qrion.test&type=A");
    EXPECT_EQ(asked.header("accept"), "application/dns-json");
    EXPECT_TRUE(second.server().requests().isEmpty());
}

TEST_F(DohResolverTest, CachesForTheClampedTimeToLive)
{
    // The lifetime is held between 60 and 3600 seconds: 5 becomes 60 and 86400 becomes 3600.
    // Without a TTL it is 300, and a fraction is cut, so 90.9 gives 90.
    const struct {
        const char *name;
        std::optional<double> ttl;
        int seconds;
    } cases[] = {
        {"short", 5, 60}, {"a day", 86400, 3600}, {"absent", std::nullopt, 300}, {"fractional", 90.9, 90},
    };
    for (const auto &c : cases) {
        const QString host = QStringLiteral("%1.qrion.test").arg(QString::fromLatin1(c.name).replace(' ', '-'));
        first.setAddress(host, "198.51.100.1", c.ttl);
        // A new resolver starts with an empty cache, and each case has its own host name, so the
        // query counts start from zero.
        DohResolver resolver = makeResolver();
        const QDateTime start = now;
        resolve(resolver, host);
        // The name moved meanwhile: the cached address still answers.
        first.setAddress(host, "198.51.100.2", c.ttl);
        now = start.addSecs(c.seconds - 1);
        EXPECT_EQ(resolve(resolver, host), "198.51.100.1") << c.name;
        EXPECT_EQ(first.queriesFor(host), 1) << c.name;
        // The entry is valid only while its age is below the lifetime: at 59 s of 60 it still
        // answers, at exactly 60 s the service is asked again.
        now = start.addSecs(c.seconds);
        EXPECT_EQ(resolve(resolver, host), "198.51.100.2") << c.name;
        EXPECT_EQ(first.queriesFor(host), 2) << c.name;
        now = start;
    }
}

TEST_F(DohResolverTest, FallsBackToTheSecondServiceAndNamesTheLastError)
{
    // One resolver, and so one cache, serves the whole test. Each step uses a host name of its
    // own, or an earlier address would answer in place of the services.
    DohResolver resolver = makeResolver();
    second.setAddress("a.qrion.test", "203.0.113.1");
    EXPECT_EQ(resolve(resolver, "a.qrion.test"), "203.0.113.1");

    first.setReply("b.qrion.test", TestReply::text("down", 503));
    second.setAddress("b.qrion.test", "203.0.113.2");
    EXPECT_EQ(resolve(resolver, "b.qrion.test"), "203.0.113.2");

    // `(null)` stands for no error at all: both services answered, but neither had an address for
    // the name.
    EXPECT_EQ(failure(resolver, "c.qrion.test"), "DoH: cannot resolve c.qrion.test (null)");
    EXPECT_EQ(first.queriesFor("c.qrion.test"), 1);
    EXPECT_EQ(second.queriesFor("c.qrion.test"), 1);

    first.setReply("d.qrion.test", TestReply::text("not json", 200, "application/dns-json"));
    TestReply silent;
    silent.silent = true;
    second.setReply("d.qrion.test", silent);
    // Both services failed here, the first with a text that is no JSON. Only the error of the one
    // asked last is named.
    EXPECT_EQ(failure(resolver, "d.qrion.test").toStdString(),
              "DoH: cannot resolve d.qrion.test (timed out receiving the answer)");

    // Nothing was cached for the failures.
    second.setAddress("c.qrion.test", "203.0.113.3");
    EXPECT_EQ(resolve(resolver, "c.qrion.test"), "203.0.113.3");
}

TEST_F(DohResolverTest, MalformedAnswersFailTheService)
{
    const nlohmann::ordered_json answers[] = {
        {{"Answer", "not a list"}},
        {{"Answer", {5}}},
        {{"Answer", {{{"type", 1}, {"data", 7}}}}},
        nlohmann::ordered_json::array(),
    };
    // The same resolver and host serve all the answers, which works because a failure leaves
    // nothing in the cache.
    DohResolver resolver = makeResolver();
    for (const auto &answer : answers) {
        first.setAnswer("m.qrion.test", answer);
        const QString message = failure(resolver, "m.qrion.test");
        EXPECT_TRUE(message.startsWith("DoH: cannot resolve m.qrion.test (")) << answer.dump();
        // The second service has no address for the name and adds no error of its own. A text
        // other than `(null)` therefore shows that the first one's malformed answer was treated as
        // an error and not as an empty result.
        EXPECT_NE(message, "DoH: cannot resolve m.qrion.test (null)") << answer.dump();
    }
}
