#include "fake_backend.h"
#include "fake_doh_service.h"
#include "net/http_failure.h"
#include "qt_test_printers.h"
#include "run_task.h"
#include "scoped_app_config.h"
#include "subscription/subscription_format.h"
#include "subscription/subscription_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

using namespace qrion;
using namespace qrion::testing;

namespace {

const QString kHost = QStringLiteral("sub.qrion.test");
const QString kVless =
    QStringLiteral("vless://11111111-2222-3333-4444-555555555555@node.example:443?security=reality#A");
const QString kSs = QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzcw@198.51.100.4:8388#B");

AppConfig configWith(const FakeDohService &doh)
{
    AppConfig config = ScopedAppConfig::trustingTestCa();
    config.dohServices = {doh.url(), doh.url()};
    return config;
}

QByteArray base64(const QString &text, QByteArray::Base64Options options = QByteArray::Base64Encoding)
{
    return text.toUtf8().toBase64(options);
}

class SubscriptionServiceTest : public ::testing::Test {
protected:
    SubscriptionServiceTest() { doh.setAddress(kHost, QStringLiteral("127.0.0.1")); }

    SubResult fetchBody(const QByteArray &body, QList<QPair<QByteArray, QByteArray>> headers = {})
    {
        server.route("GET", "/sub/T", [body, headers](const TestRequest &) {
            TestReply reply = TestReply::text(body);
            reply.headers += headers;
            return reply;
        });
        return runTask(service.fetch(server.url("/sub/T", kHost), QStringLiteral("00ff")));
    }

    FakeDohService doh;
    ScopedAppConfig config{configWith(doh)};
    TestHttpServer server;
    SubscriptionService service;
};

} // namespace

TEST_F(SubscriptionServiceTest, DecodesEveryBodyForm)
{
    const QString list = kVless + "\n" + kSs + "\n";
    QByteArray broken = base64(list);
    for (qsizetype at = 60; at < broken.size(); at += 61)
        broken.insert(at, "\r\n");
    const struct {
        const char *name;
        QByteArray body;
    } cases[] = {
        {"Base64", base64(list)},
        {"Base64 over several lines", broken},
        {"URL-safe without padding", base64(list, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)},
        {"plain text, CRLF and blank lines", ("\r\n" + kVless + "\r\n\r\n\r\n" + kSs + "\r\n").toUtf8()},
        {"padded lines", ("   " + kVless + "  \n\t" + kSs + " \n").toUtf8()},
        {"percent-escaped Base64", base64(list).replace("+", "%2B").replace("=", "%3d")},
    };
    for (const auto &c : cases) {
        const SubResult result = fetchBody(c.body);
        EXPECT_EQ(NodeLink::uris(result.links), (QStringList{kVless, kSs})) << c.name;
        EXPECT_EQ(result.links.first().kind(), NodeLink::Kind::vless) << c.name;
        EXPECT_EQ(result.links.first().name(), "A") << c.name;
        EXPECT_EQ(result.links.last().kind(), NodeLink::Kind::shadowsocks) << c.name;
        EXPECT_TRUE(result.isNotEmpty()) << c.name;
        EXPECT_FALSE(result.expiresAt) << c.name;
    }
    EXPECT_FALSE(fetchBody(base64(kSs + "\n" + kSs)).isNotEmpty());
    const SubResult junk = fetchBody("<html>nothing here</html>");
    EXPECT_TRUE(junk.links.isEmpty());
}

TEST_F(SubscriptionServiceTest, TakesLongListsButNotEndlessOnes)
{
    // Past the backend's limit, within the subscription's own.
    const QByteArray list = (kVless + "\n").toUtf8() + QByteArray(6 * 1024 * 1024, 'z');
    EXPECT_EQ(fetchBody(list).links.size(), 1);
    server.route("GET", "/sub/T", [](const TestRequest &) {
        return TestReply::text(QByteArray(SubscriptionService::kResponseLimit + 1, 'a'));
    });
    try {
        runTask(service.fetch(server.url("/sub/T", kHost), QString()));
        ADD_FAILURE() << "an answer past the limit was taken";
    } catch (const HttpFailure &f) {
        EXPECT_EQ(f.kind(), HttpFailure::Kind::badResponse);
    }
}

TEST_F(SubscriptionServiceTest, AppendsTheDeviceKeyAndAsksThroughTheDohTransport)
{
    fetchBody(base64(kVless));
    const TestRequest &sent = server.requests().last();
    EXPECT_EQ(sent.target, "/sub/T?d=00ff");
    EXPECT_EQ(sent.header("Accept"), "*/*");
    EXPECT_EQ(doh.queriesFor(kHost), 1);

    const struct {
        QString url, key, expected;
    } cases[] = {
        {"https://s.test/sub/T", "00ff", "https://s.test/sub/T?d=00ff"},
        {"https://s.test/sub/T?x=1", "00ff", "https://s.test/sub/T?x=1&d=00ff"},
        {"https://s.test/?", "a b/ä~", "https://s.test/?&d=a+b%2F%C3%A4~"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SubscriptionFormat::withQuery(c.url, c.key), c.expected);
}

TEST_F(SubscriptionServiceTest, ReadsTheExpiryHeader)
{
    const qint64 seconds = 1893456000; // 2030-01-01 00:00 UTC
    const struct {
        const char *name;
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<qint64> expectedMs;
    } cases[] = {
        {"full form", {{"Subscription-Userinfo", "upload=0; download=0; total=0; expire=1893456000"}}, seconds * 1000},
        {"expire=0", {{"subscription-userinfo", "upload=0; expire=0"}}, std::nullopt},
        {"no expire", {{"subscription-userinfo", "upload=0; download=0"}}, std::nullopt},
        {"upper case key", {{"subscription-userinfo", "EXPIRE=1893456000"}}, std::nullopt},
        {"beyond 64 bits", {{"subscription-userinfo", "expire=99999999999999999999"}}, std::nullopt},
        {"absent", {}, std::nullopt},
    };
    for (const auto &c : cases) {
        const SubResult result = fetchBody(base64(kVless), c.headers);
        ASSERT_EQ(result.expiresAt.has_value(), c.expectedMs.has_value()) << c.name;
        if (c.expectedMs) {
            EXPECT_EQ(result.expiresAt->toMSecsSinceEpoch(), *c.expectedMs) << c.name;
            EXPECT_EQ(result.expiresAt->timeSpec(), Qt::LocalTime) << c.name;
        }
    }
    EXPECT_THROW(
        fetchBody(base64(kVless), {{"subscription-userinfo", "expire=1"}, {"Subscription-UserInfo", "expire=2"}}),
        std::runtime_error);
    EXPECT_THROW(fetchBody(base64(kVless), {{"subscription-userinfo", "expire=8640000000001"}}), std::range_error);
    EXPECT_EQ(
        fetchBody(base64(kVless), {{"subscription-userinfo", "expire=8640000000000"}}).expiresAt->toMSecsSinceEpoch(),
        8640000000000000LL);
}

TEST_F(SubscriptionServiceTest, AnErrorStatusFailsEvenWithLinksInTheBody)
{
    server.route("GET", "/sub/T", [](const TestRequest &) { return TestReply::text(base64(kVless), 404); });
    try {
        runTask(service.fetch(server.url("/sub/T", kHost), QStringLiteral("00ff")));
        ADD_FAILURE();
    } catch (const HttpFailure &f) {
        EXPECT_EQ(f.kind(), HttpFailure::Kind::badResponse);
        EXPECT_EQ(f.response()->statusCode, 404);
    }
}

TEST_F(SubscriptionServiceTest, ServesTheFakeBackendsSubscriptions)
{
    FakeBackend backend;
    const FakeBackend::Account &account = backend.addAccount();
    backend.subscriptionLines = {kVless, kSs};
    backend.subscriptionExpire = 1893456000;
    const SubResult result = runTask(service.fetch(backend.subscriptionUrl(account.subToken, kHost), "k"));
    EXPECT_EQ(NodeLink::uris(result.links), (QStringList{kVless, kSs}));
    EXPECT_EQ(result.expiresAt->toSecsSinceEpoch(), 1893456000);
}

TEST_F(SubscriptionServiceTest, RefusesPlainHttpBeyondThisMachine)
{
    EXPECT_THROW(runTask(service.fetch(QStringLiteral("http://%1:%2/sub/T").arg(kHost).arg(server.port()), "00ff")),
                 HttpFailure);
    EXPECT_TRUE(server.requests().isEmpty());
}

// Whichever account holds a loopback port would serve the node list and
// receive the device key: plain http there is for development settings only.
TEST_F(SubscriptionServiceTest, RefusesPlainHttpOnLoopbackUnlessDevelopmentSettingsAllowIt)
{
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&] {
        ++connections;
        delete plain.nextPendingConnection();
    });
    for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        const QString url = QStringLiteral("http://%1:%2/s").arg(host).arg(plain.serverPort());
        EXPECT_THROW(runTask(service.fetch(url, "00ff")), HttpFailure);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(connections, 0);

    AppConfig development = AppConfig::instance();
    development.plainHttpOnLoopback = true;
    const ScopedAppConfig allowed(development);
    // Now it is asked, with the fetch's retries (and its closing without an
    // answer fails the fetch).
    EXPECT_THROW(runTask(service.fetch(QStringLiteral("http://127.0.0.1:%1/s").arg(plain.serverPort()), "00ff")),
                 HttpFailure);
    EXPECT_GE(connections, 1);
}

TEST(SubscriptionFormatTest, DecodesOnlyStrictBase64OfUtf8)
{
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"aGk=", "hi"},
        {"aGk", "hi"},
        {"%61%47%6b%3D", "hi"}, // every Base64 character may come escaped
        {"a%47%6B", "hi"},
        {"Pz8%2F", "???"},
        {"Pz8%2f", "???"},
        {"Pz8%5F", "???"},
        {"Pj4%2B", ">>>"},
        {"Pj4%2d", ">>>"},
        {"aG%25k", "aG%25k"}, // an escaped "%" is no Base64 character
        {"aG%3Ak", "aG%3Ak"},
        {"aGk%3", "aGk%3"}, // cut short
        {"aGk%+1", "aGk%+1"},
        {"aG k=\n", "hi"},
        {"aGk==", "aGk=="}, // too much padding
        {"aGk=aGk=", "aGk=aGk="}, // data after padding
        {"a", "a"}, // cannot be Base64
        {"/w==", "/w=="}, // not UTF-8
        {"vless://x@h:1", "vless://x@h:1"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SubscriptionFormat::decode(c.text), c.expected) << c.text.toStdString();
}
