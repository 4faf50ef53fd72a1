#include "net/http_client.h"
#include "net/http_failure.h"
#include "qt_test_printers.h"
#include "run_task.h"
#include "scoped_app_config.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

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

} // namespace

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
