#include "fake_doh_service.h"
#include "net/http_failure.h"
#include "qt_test_printers.h"
#include "run_task.h"
#include "scoped_app_config.h"
#include "net/doh_http_client_adapter.h"
#include "net/http_wire.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

using namespace qrion;
using namespace qrion::testing;
using namespace std::chrono_literals;

namespace {

const QString kHost = QStringLiteral("backend.qrion.test");

class DohHttpClientAdapterTest : public ::testing::Test {
protected:
    DohHttpClientAdapterTest() { doh.setAddress(kHost, QStringLiteral("127.0.0.1")); }

    HttpRequest request(const QByteArray &method, const QString &path, TestHttpServer &to) const
    {
        HttpRequest r;
        r.method = method;
        r.url = QUrl(to.url(path, kHost));
        r.connectTimeout = 2s;
        r.receiveTimeout = 2s;
        return r;
    }

    RawResponse fetch(HttpRequest r) { return runTask(adapter.fetch(std::move(r))); }

    // Hands the caught failure back for inspection. If nothing is thrown, it marks the test as
    // failed and returns a failure of kind `other`, so the caller can go on with its checks.
    // Exceptions of other types are not caught here.
    HttpFailure failure(HttpRequest r)
    {
        try {
            fetch(std::move(r));
        } catch (const HttpFailure &f) {
            return f;
        }
        ADD_FAILURE() << "the request did not fail";
        return HttpFailure(HttpFailure::Kind::other, {});
    }

    // Members are built from top to bottom, and the order matters: config takes its settings from
    // doh, and the adapter comes last so that its resolver is created with config in place. They
    // are destroyed in reverse.
    FakeDohService doh;
    ScopedAppConfig config{doh.settings()};
    TestHttpServer server;
    DohHttpClientAdapter adapter{std::make_unique<DohResolver>()};
};

} // namespace

TEST_F(DohHttpClientAdapterTest, WritesTheExactRequestHead)
{
    server.route("POST", "/api/x", [](const TestRequest &) { return TestReply::text("ok"); });
    HttpRequest r = request("POST", "/api/x", server);
    // The adapter writes Host, Content-Length and Connection itself, so the caller's values for
    // them are dropped in any letter case. Of two names that differ only in case the first wins,
    // and a header without a value leaves no line.
    r.headers = {{"Accept", QStringLiteral("application/json")},
                 {"x-dup", QStringLiteral("one")},
                 {"X-DUP", QStringLiteral("two")},
                 {"Absent", std::nullopt},
                 {"Host", QStringLiteral("evil.example")},
                 {"Content-Length", QStringLiteral("5")},
                 {"connection", QStringLiteral("keep-alive")}};
    const RawResponse response = fetch(r);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "ok");
    ASSERT_EQ(server.requests().size(), 1);
    // The whole head is compared, so order counts: Host first, then the caller's headers, the
    // defaults, and last the length and `Connection: close`. An empty POST still states a length
    // of 0.
    const QByteArray expected = "POST /api/x HTTP/1.1\r\n"
                                "Host: backend.qrion.test:"
        + QByteArray::number(server.port())
        + "\r\n"
          "Accept: application/json\r\n"
          "x-dup: one\r\n"
          "Accept-Encoding: identity\r\n"
          "User-Agent: Quellarion/1.0\r\n"
          "Content-Length: 0\r\n"
          "Connection: close\r\n\r\n";
    EXPECT_EQ(server.requests().first().raw, expected);
}

TEST_F(DohHttpClientAdapterTest, SendsTargetQueryAndBody)
{
    server.setFallback([](const TestRequest &) { return TestReply::text("ok"); });
    fetch(request("GET", "/sub/T?d=00ff", server));
    // A URL without a path must still give a valid request target, which is `/`.
    HttpRequest root = request("GET", {}, server);
    fetch(root);
    HttpRequest post = request("POST", "/p", server);
    // Content-Length counts bytes, not characters: `ä` takes two bytes in UTF-8, so these 9
    // characters make 10 bytes.
    post.body = "{\"a\":\"ä\"}";
    post.headers = {{"User-Agent", QStringLiteral("Mine")}, {"accept-encoding", QStringLiteral("gzip")}};
    fetch(post);

    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_TRUE(server.requests().at(0).raw.startsWith("GET /sub/T?d=00ff HTTP/1.1\r\n"));
    EXPECT_TRUE(server.requests().at(1).raw.startsWith("GET / HTTP/1.1\r\n"));
    const TestRequest &sent = server.requests().at(2);
    EXPECT_EQ(sent.body, "{\"a\":\"ä\"}");
    // The caller's User-Agent and accept-encoding replace the defaults instead of standing beside
    // them, and keep the spelling they were given.
    EXPECT_EQ(sent.headerLines(), (QList<QByteArray>{"Host: backend.qrion.test:" + QByteArray::number(server.port()),
                                                     "User-Agent: Mine", "accept-encoding: gzip",
                                                     "Content-Length: " + QByteArray::number(post.body.size()),
                                                     "Connection: close"}));
}

TEST(HttpWireTest, HostLineNamesOnlyANonDefaultPort)
{
    // Whether a port is the default depends on the scheme: 443 is dropped for https but kept for
    // http. An IPv6 host keeps its brackets, without which the port could not be told from the
    // address.
    const struct {
        const char *url;
        QByteArray host;
    } cases[] = {
        {"https://h.test/x", "Host: h.test\r\n"},
        {"https://h.test:443/x", "Host: h.test\r\n"},
        {"https://h.test:8443/x", "Host: h.test:8443\r\n"},
        {"http://h.test:80/x", "Host: h.test\r\n"},
        {"http://h.test:443/x", "Host: h.test:443\r\n"},
        {"https://[2001:db8::1]:8443/x", "Host: [2001:db8::1]:8443\r\n"},
    };
    for (const auto &c : cases) {
        HttpRequest r;
        r.url = QUrl(QString::fromLatin1(c.url));
        const QByteArray head = HttpWire::requestHead(r, 0);
        // The line break in front ties the match to the start of a line and the one inside `host`
        // to its end. Otherwise `Host: h.test` would also be found in `Host: h.test:8443`.
        EXPECT_TRUE(head.contains("\r\n" + c.host)) << c.url << "\n" << head.constData();
    }
}

TEST_F(DohHttpClientAdapterTest, ReadsAnswersAsTheServerFramedThem)
{
    // Chunk sizes are hexadecimal: 5 and 6 give `hello` and ` world`, 11 bytes, while the
    // extension and the trailer `X-T` stay out of the body. A status line without a usable number
    // gives status 0 and not a failure, and the body is still handed over.
    const struct {
        const char *name;
        QByteArray raw;
        int status;
        QByteArray body;
    } cases[] = {
        {"chunked in any letter case, with an extension",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;name=v\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n", 200,
         "hello world"},
        {"no reason phrase", "HTTP/1.1 204\r\n\r\n", 204, ""},
        {"status line without a space", "HTTP/1.1\r\n\r\n", 0, ""},
        {"not a number", "HTTP/1.1 abc Fine\r\n\r\nx", 0, "x"},
        {"length header ignored, body until close", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", 200, "hello"},
        {"not chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 200,
         "5\r\nhello\r\n0\r\n\r\n"},
    };
    for (const auto &c : cases) {
        // The handler runs later, during fetch, and stays with the server after this turn of the
        // loop, so it holds its own copy of the bytes.
        server.route("GET", "/r", [raw = c.raw](const TestRequest &) { return TestReply::bytes(raw); });
        const RawResponse response = fetch(request("GET", "/r", server));
        EXPECT_EQ(response.statusCode, c.status) << c.name;
        EXPECT_EQ(response.body, c.body) << c.name;
    }
}

TEST_F(DohHttpClientAdapterTest, AcceptsAnAnswerEndedWithoutTlsCloseNotify)
{
    // The body runs until the connection closes, so a close without the TLS goodbye has to count
    // as its end. Treating it as an error would throw away an answer that has arrived in full.
    server.route("POST", "/abrupt", [](const TestRequest &) {
        TestReply reply = TestReply::text("whole answer");
        reply.abruptClose = true;
        return reply;
    });
    const RawResponse response = fetch(request("POST", "/abrupt", server));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "whole answer");
}

TEST_F(DohHttpClientAdapterTest, KeepsRepeatedHeadersInOrderUnderLowerCaseNames)
{
    server.route("GET", "/h", [](const TestRequest &) {
        return TestReply::bytes("HTTP/1.1 200 OK\r\nX-Tag: a\r\nx-tag:  b \r\n:skipped\r\nno colon\r\n\r\n");
    });
    const RawResponse response = fetch(request("GET", "/h", server));
    // Lookup ignores letter case, and the blanks around `b` are trimmed. The line with an empty
    // name and the one without a colon are skipped, so a single name remains with both values.
    EXPECT_EQ(response.headers.values("X-TAG"), (QStringList{"a", "b"}));
    EXPECT_EQ(response.headers.all().size(), 1u);
}

TEST_F(DohHttpClientAdapterTest, EmptyAnswerIsTriedThreeTimesForGetAndOnceForPost)
{
    server.setFallback([](const TestRequest &) { return TestReply::bytes({}); });
    const HttpFailure get = failure(request("GET", "/e", server));
    EXPECT_EQ(get.kind(), HttpFailure::Kind::badResponse);
    EXPECT_EQ(get.message(), QStringLiteral("malformed server answer"));
    ASSERT_EQ(server.requests().size(), 3);
    for (int i = 1; i < 3; ++i) {
        const qint64 gap = server.requests().at(i).receivedAtMs - server.requests().at(i - 1).receivedAtMs;
        // The lower bound is the pause between two tries. The upper one is wide so that a slow
        // machine does not fail the test.
        EXPECT_GE(gap, 600);
        EXPECT_LT(gap, 5000) << "pauses, not hangs, between tries";
    }

    server.clearRequests();
    // A POST may have taken effect before its answer was lost, and sending it again could do the
    // work twice. Hence one request only, counted from the cleared list.
    const HttpFailure post = failure(request("POST", "/e", server));
    EXPECT_EQ(post.kind(), HttpFailure::Kind::badResponse);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(DohHttpClientAdapterTest, AServerThatKeepsTheConnectionOpenTimesOut)
{
    server.setFallback([](const TestRequest &) {
        TestReply reply = TestReply::text("complete");
        reply.keepOpen = true;
        return reply;
    });
    HttpRequest r = request("POST", "/open", server);
    // The reply arrives in full, but only a close ends the body, so the read waits until these 300
    // ms are over. Although it is the receive limit that runs out, the failure is reported as a
    // connection timeout.
    r.receiveTimeout = 300ms;
    const HttpFailure f = failure(r);
    EXPECT_EQ(f.kind(), HttpFailure::Kind::connectionTimeout);
    EXPECT_EQ(f.message(), QStringLiteral("timed out connecting to the controller"));
}

TEST_F(DohHttpClientAdapterTest, ConnectionFailuresAreConnectionErrors)
{
    TestHttpServer wrongName(TestHttpServer::Scheme::https, TestCertificates::Identity::other);
    HttpRequest mismatch = request("POST", "/x", wrongName);

    quint16 closedPort = 0;
    {
        // Starting a server and letting it go at the end of this block yields a port that was free
        // a moment ago, so nothing should be listening there when the request is made.
        TestHttpServer gone;
        closedPort = gone.port();
    }
    HttpRequest refused = request("POST", "/x", server);
    refused.url.setPort(closedPort);

    HttpRequest unknownHost = request("POST", "/x", server);
    unknownHost.url.setHost(QStringLiteral("nowhere.qrion.test"));

    server.route("POST", "/broken", [](const TestRequest &) {
        // The chunk announces ff, which is 255 bytes, but the connection ends after `short`.
        return TestReply::bytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nff\r\nshort\r\n");
    });
    HttpRequest brokenChunk = request("POST", "/broken", server);

    const struct {
        const char *name;
        HttpRequest request;
        QString detail;
    } cases[] = {
        {"certificate for another name", mismatch, {}},
        {"refused", refused, {}},
        {"no address", unknownHost, QStringLiteral("DoH: cannot resolve nowhere.qrion.test (null)")},
        {"broken chunk", brokenChunk, {}},
    };
    for (const auto &c : cases) {
        const HttpFailure f = failure(c.request);
        EXPECT_EQ(f.kind(), HttpFailure::Kind::connectionError) << c.name;
        EXPECT_TRUE(f.message().startsWith(QStringLiteral("connection failed (DoH): "))) << c.name;
        EXPECT_TRUE(f.message().contains(c.detail)) << c.name << qPrintable(f.message());
        // The underlying error must stay attached, since the kind is the same in these cases.
        EXPECT_TRUE(f.cause()) << c.name;
    }
    // The certificate is checked during the handshake, before the head is written, so the wrong
    // server gets to see no request.
    EXPECT_TRUE(wrongName.requests().isEmpty());
}
