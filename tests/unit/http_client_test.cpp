#include "fake_doh_service.h"
#include "net/doh_http_client_adapter.h"
#include "net/http_client.h"
#include "net/http_failure.h"
#include "qt_test_printers.h"
#include "run_task.h"
#include "scoped_app_config.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

using namespace qrion;
using namespace qrion::testing;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

HttpClient::Call getCall(const QString &path, QList<QPair<QString, QString>> query = {})
{
    HttpClient::Call call;
    call.path = path;
    call.query = std::move(query);
    return call;
}

QCoro::Task<HttpRequest> tagged(HttpRequest request, QString value)
{
    request.setHeader(QStringLiteral("X-Hook"), value);
    co_return request;
}

class HttpClientTest : public ::testing::Test {
protected:
    HttpClient client(const QString &base, std::chrono::milliseconds receive = 2s)
    {
        return HttpClient(HttpClient::Options{base, {{"Accept", "application/json"}}, 2s, receive});
    }

    ScopedAppConfig config{ScopedAppConfig::trustingTestCa()};
    TestHttpServer server;
};

// Answers forever: whatever reads it all never finishes.
class EndlessServer : public QTcpServer {
public:
    EndlessServer() { listen(QHostAddress::LocalHost); }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        const QByteArray block(64 * 1024, 'x');
        const auto more = [socket, block] {
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 2 * block.size())
                socket->write(block);
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, more] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
            more();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

// The same client over either transport: Qt's, or the DNS-over-HTTPS one.
class HttpClientTransports : public ::testing::Test {
protected:
    HttpClientTransports() { doh.setAddress(kHost.toString(), QStringLiteral("127.0.0.1")); }

    static constexpr const char *kinds[] = {"standard", "DNS-over-HTTPS"};
    static constexpr QStringView kHost = u"backend.qrion.test";

    static bool overDoh(const char *kind) { return QByteArray(kind) != "standard"; }

    // The DNS-over-HTTPS transport finds the test server by name.
    QString serverUrl(const char *kind) const
    {
        return overDoh(kind) ? server.url({}, kHost.toString()) : server.url();
    }

    std::unique_ptr<HttpClient> client(const char *kind, QString base,
                                       qsizetype limit = HttpRequest::kDefaultResponseLimit)
    {
        auto http = std::make_unique<HttpClient>(HttpClient::Options{std::move(base), {}, 2s, 2s, limit});
        if (overDoh(kind))
            applyDohResolver(*http);
        return http;
    }

    HttpFailure failure(HttpClient &http, HttpClient::Call call)
    {
        try {
            runTask(http.send(std::move(call)));
        } catch (const HttpFailure &f) {
            return f;
        }
        ADD_FAILURE() << "the call did not fail";
        return HttpFailure(HttpFailure::Kind::other, {});
    }

    FakeDohService doh;
    ScopedAppConfig config{doh.settings()};
    TestHttpServer server;
};

HttpClient::Call postCall(const QString &path)
{
    HttpClient::Call call;
    call.method = "POST";
    call.path = path;
    return call;
}

} // namespace

TEST_F(HttpClientTransports, HeaderLinesCannotBeSmuggledInAValue)
{
    server.route("POST", "/r", [](const TestRequest &) { return TestReply::text("ok"); });
    const QString values[] = {"code\r\nX-Injected: 1", "code\nX-Injected: 1", "code\rX-Injected: 1",
                              QStringLiteral("code") + QChar(u'\0') + QStringLiteral("tail")};
    for (const char *kind : kinds) {
        const auto http = client(kind, serverUrl(kind));
        for (const QString &value : values) {
            HttpClient::Call call = postCall("/r");
            call.headers = {{"X-Code", value}};
            const HttpFailure f = failure(*http, call);
            EXPECT_EQ(f.kind(), HttpFailure::Kind::other) << kind;
            EXPECT_TRUE(f.message().contains("X-Code")) << f.message().toStdString();
        }
        EXPECT_TRUE(server.requests().isEmpty()) << kind << ": nothing may be sent";
        HttpClient::Call plain = postCall("/r");
        plain.headers = {{"X-Code", "code"}};
        EXPECT_EQ(runTask(http->send(plain)).body, "ok") << kind;
        server.clearRequests();
    }
}

TEST_F(HttpClientTransports, AnswersPastTheLimitFailAsBadResponses)
{
    constexpr qsizetype limit = 4096;
    const struct {
        const char *name;
        TestReply::Framing framing;
        qsizetype size;
        bool fits;
    } cases[] = {
        {"with a length, small", TestReply::Framing::contentLength, 1000, true},
        {"with a length, large", TestReply::Framing::contentLength, 3 * limit, false},
        {"chunked, large", TestReply::Framing::chunked, 3 * limit, false},
        {"until close, large", TestReply::Framing::close, 3 * limit, false},
        {"until close, huge", TestReply::Framing::close, 1024 * limit, false},
    };
    for (const char *kind : kinds) {
        const auto http = client(kind, serverUrl(kind), limit);
        for (const auto &c : cases) {
            server.route("POST", "/r", [c](const TestRequest &) {
                TestReply reply = TestReply::text(QByteArray(c.size, 'a'));
                reply.framing = c.framing;
                reply.chunkSize = 1000;
                return reply;
            });
            if (c.fits) {
                EXPECT_EQ(runTask(http->send(postCall("/r"))).body.size(), c.size) << kind << ", " << c.name;
            } else {
                EXPECT_EQ(failure(*http, postCall("/r")).kind(), HttpFailure::Kind::badResponse) << kind << ", " << c.name;
            }
        }
    }
}

TEST_F(HttpClientTransports, AnEndlessAnswerIsCutAtTheLimit)
{
    EndlessServer endless;
    for (const char *kind : kinds) {
        const auto http = client(kind, endless.url());
        const HttpFailure f = failure(*http, postCall("/"));
        EXPECT_EQ(f.kind(), HttpFailure::Kind::badResponse) << kind << ": " << f.message().toStdString();
    }
}

TEST_F(HttpClientTest, BuildsTheRequestFromBaseUrlDefaultsHooksAndJsonBody)
{
    HttpClient http(HttpClient::Options{server.url("/api/"), {{"Accept", "application/json"}}, 2s, 2s});
    http.addRequestHook([](HttpRequest request) { return tagged(std::move(request), "one"); });
    server.route("POST", "/api/a/b", [](const TestRequest &) { return TestReply::json({{"z", 1}, {"a", "ü"}}); });

    HttpClient::Call call;
    call.method = "POST";
    call.path = "/a/b";
    call.query = {{"q", "a b&c"}};
    call.json = Json{{"z", "ä"}, {"a", Json::array({1, true})}};
    const HttpResponse response = runTask(http.send(call));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.data.dump(), R"({"z":1,"a":"ü"})");

    const TestRequest &sent = server.requests().last();
    EXPECT_EQ(sent.target, "/api/a/b?q=a%20b%26c");
    EXPECT_EQ(sent.body, R"({"z":"ä","a":[1,true]})");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("X-Hook"), "one");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(http.urlFor(getCall("https://other.test/x?y=1", {{"d", "1"}})).toString(), "https://other.test/x?y=1&d=1");
}

TEST_F(HttpClientTest, DecodesByContentTypeAndChecksTheStatus)
{
    HttpClient http = client(server.url());
    const struct {
        const char *name;
        TestReply reply;
        HttpClient::ResponseType type;
        Json data;
    } cases[] = {
        {"json", TestReply::json({{"k", 1}}), HttpClient::ResponseType::json, Json{{"k", 1}}},
        {"+json", TestReply::text(R"([1])", 200, "application/problem+json"), HttpClient::ResponseType::json, Json{1}},
        {"text/json", TestReply::text(R"("s")", 200, "Text/JSON; charset=utf-8"), HttpClient::ResponseType::json, "s"},
        {"plain text", TestReply::text(R"({"k":1})"), HttpClient::ResponseType::json, R"({"k":1})"},
        {"text asked", TestReply::json({{"k", 1}}), HttpClient::ResponseType::text, R"({"k":1})"},
        {"empty json", TestReply::text("", 200, "application/json"), HttpClient::ResponseType::json, nullptr},
    };
    for (const auto &c : cases) {
        server.route("GET", "/r", [r = c.reply](const TestRequest &) { return r; });
        HttpClient::Call call;
        call.path = "/r";
        call.responseType = c.type;
        EXPECT_EQ(runTask(http.send(call)).data, c.data) << c.name;
    }

    server.route("GET", "/r", [](const TestRequest &) { return TestReply::json({{"message", "Нет"}}, 409); });
    try {
        runTask(http.send(getCall("/r")));
        ADD_FAILURE();
    } catch (const HttpFailure &f) {
        EXPECT_EQ(f.kind(), HttpFailure::Kind::badResponse);
        EXPECT_EQ(f.response()->statusCode, 409);
        EXPECT_EQ(f.response()->data["message"], "Нет");
    }
    server.route("GET", "/r", [](const TestRequest &) { return TestReply::text("{broken", 200, "application/json"); });
    try {
        runTask(http.send(getCall("/r")));
        ADD_FAILURE();
    } catch (const HttpFailure &f) {
        EXPECT_EQ(f.kind(), HttpFailure::Kind::other);
    }
}

TEST_F(HttpClientTest, StandardTransportReportsTimeoutsAndUntrustedPeers)
{
    server.route("GET", "/slow", [](const TestRequest &) {
        TestReply reply = TestReply::text("late");
        reply.delay = 2s;
        return reply;
    });
    HttpClient http = client(server.url(), 200ms);
    try {
        runTask(http.send(getCall("/slow")));
        ADD_FAILURE();
    } catch (const HttpFailure &f) {
        EXPECT_EQ(f.kind(), HttpFailure::Kind::receiveTimeout);
    }

    TestHttpServer wrongName(TestHttpServer::Scheme::https, TestCertificates::Identity::other);
    HttpClient other = client(wrongName.url());
    try {
        runTask(other.send(getCall("/")));
        ADD_FAILURE();
    } catch (const HttpFailure &f) {
        EXPECT_EQ(f.kind(), HttpFailure::Kind::connectionError);
    }

    AppConfig untrusting = AppConfig::defaults();
    ScopedAppConfig withoutTestCa(untrusting);
    HttpClient plain = client(server.url());
    EXPECT_THROW(runTask(plain.send(getCall("/"))), HttpFailure);
}
