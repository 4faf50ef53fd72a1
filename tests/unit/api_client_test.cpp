#include "fake_backend.h"
#include "fake_doh_service.h"
#include "net/http_client.h"
#include "net/http_failure.h"
#include "storage/memory_storage.h"
#include "qt_test_printers.h"
#include "run_task.h"
#include "scoped_app_config.h"
#include "backend/api_client.h"
#include "problem_texts.h"
#include "backend/legal_texts.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qrion;
using namespace qrion::testing;
using Json = nlohmann::ordered_json;

namespace {

const QString kHost = QStringLiteral("backend.qrion.test");

// Members are built in the order they are declared, and the order matters: the configuration takes
// its settings from doh, and api takes its store from storage and its address from backend.
class ApiClientTest : public ::testing::Test {
protected:
    ApiClientTest() { doh.setAddress(kHost, QStringLiteral("127.0.0.1")); }

    // Needs at least one recorded request. The reference points into the server's own list, so
    // read it before the next call adds to that list.
    const TestRequest &last() const { return backend.server().requests().last(); }

    // Takes the place of an exact route with the same method and path and stays until the next
    // answer() for them. The reply is captured by value, so repeated requests get the same one.
    void answer(const QByteArray &method, const QByteArray &path, TestReply reply)
    {
        backend.server().route(method, path, [reply](const TestRequest &) { return reply; });
    }

    FakeDohService doh;
    ScopedAppConfig config{doh.settings()};
    FakeBackend backend;
    std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
    ApiClient api{SecureStore(storage), backend.apiBaseUrl(kHost)};
};

// The port is chosen when the server starts, so the expected line has to be put together at run
// time.
QByteArray hostLine(const FakeBackend &backend)
{
    return "Host: backend.qrion.test:" + QByteArray::number(backend.server().port());
}

} // namespace

// The header lists are compared whole, so a header that is added, dropped, moved or spelt in
// another letter case fails the test.
TEST_F(ApiClientTest, RegistersWithoutTokenAndAuthorisesLaterCallsWithTheStoredOne)
{
    const ApiClient::Registration registration = runTask(api.registerAccount(std::nullopt, "windows"));
    EXPECT_EQ(registration.accountToken, "token-1");
    EXPECT_EQ(registration.subUrl, backend.subscriptionUrl("sub000001"));
    EXPECT_EQ(last().target, "/api/account/register");
    EXPECT_EQ(last().body, R"({"platform":"windows"})");
    // The body {"platform":"windows"} is 22 bytes long, which is the Content-Length expected here.
    // There is no Authorization line, as nothing is stored yet.
    EXPECT_EQ(last().headerLines(), (QList<QByteArray>{hostLine(backend), "Accept: application/json",
                                                       "content-type: application/json", "Accept-Encoding: identity",
                                                       "User-Agent: Quellarion/1.0", "Content-Length: 22",
                                                       "Connection: close"}));

    runTask(api.registerAccount(QStringLiteral("install-7"), "windows"));
    EXPECT_EQ(last().body, R"({"platform":"windows","install_id":"install-7"})");

    // The token is read anew for every request.
    storage->values.insert("account_token", registration.accountToken);
    // A POST without a body sends Content-Length: 0 and no content-type.
    runTask(api.startTrial());
    EXPECT_EQ(last().headerLines(), (QList<QByteArray>{hostLine(backend), "Accept: application/json",
                                                       "Authorization: Bearer token-1", "Accept-Encoding: identity",
                                                       "User-Agent: Quellarion/1.0", "Content-Length: 0",
                                                       "Connection: close"}));
    const ApiClient::AccountState state = runTask(api.accountSubscription());
    EXPECT_TRUE(state.active);
    EXPECT_TRUE(state.trialUsed);
    EXPECT_FALSE(state.autoRenew);
    EXPECT_EQ(state.subUrl, backend.subscriptionUrl("sub000001"));

    // A stored but empty token still produces the header, with nothing after "Bearer ". The raw
    // request is searched because the server trims header values, which would hide the trailing
    // space.
    storage->values.insert("account_token", QString());
    EXPECT_THROW(runTask(api.accountSubscription()), HttpFailure);
    EXPECT_TRUE(last().raw.contains("\r\nAuthorization: Bearer \r\n"));
}

// The devstack's demo relies on these: a trial and a paid plan (with its
// bonus days) move the expiry the subscription header carries, and a payment
// counts once its page is opened.
TEST_F(ApiClientTest, TheFakeBackendPaysWhenThePaymentPageIsOpened)
{
    constexpr qint64 kNow = 1'800'000'000;
    constexpr qint64 kDay = 86400;
    // A fixed clock lets the expiry be compared exactly instead of within a margin.
    backend.now = [] { return kNow; };
    FakeBackend::Account &trial = backend.addAccount();
    storage->values.insert("account_token", trial.token);
    runTask(api.startTrial());
    EXPECT_TRUE(trial.active);
    // Three days are 259'200 seconds, so the trial runs out at 1'800'259'200.
    EXPECT_EQ(trial.expiresAt, kNow + 3 * kDay);

    const FakeBackend::Account &buyer = backend.addAccount();
    const QString page = runTask(api.pay(Plan{"year", "12 месяцев"}, "", "card", true, buyer.subToken));
    // Asking for a payment only yields the page's address; the account must still be inactive
    // here, or the check after the page is opened would prove nothing.
    EXPECT_FALSE(backend.accountBySubToken(buyer.subToken)->active);
    // A separate client plays the browser, so the page is fetched without going through api.
    HttpClient browser(HttpClient::Options{});
    HttpClient::Call open;
    open.path = page;
    open.responseType = HttpClient::ResponseType::text;
    EXPECT_TRUE(runTask(browser.send(std::move(open))).text().contains("Оплата прошла"));
    const FakeBackend::Account *paid = backend.accountBySubToken(buyer.subToken);
    EXPECT_TRUE(paid->active);
    EXPECT_TRUE(paid->autoRenew);
    // 395 * 86'400 is 34'128'000 seconds, which puts the expiry at 1'834'128'000. That is past a
    // bare year because the bonus days are counted in.
    EXPECT_EQ(paid->expiresAt, kNow + 395 * kDay);
}

// Bodies are compared as text, so the order of the keys is part of what is checked. Optional
// values are left out when unset: the bare payment has no sub_token, recurrent or email key at
// all.
TEST_F(ApiClientTest, WritesTheRequestBodiesKeyByKey)
{
    const Plan month{"month", "1 месяц", 30, 199, false, 0};
    // The first account gets the token "token-1" and the subscription token "sub000001" that the
    // cases below use.
    backend.addAccount();
    storage->values.insert("account_token", "token-1");
    const struct {
        const char *name;
        std::function<void()> call;
        QByteArray path;
        QByteArray body;
    } cases[] = {
        {"pay, bare", [&] { runTask(api.pay(month, "", "card", false, "")); }, "/api/account/pay",
         R"({"plan":"month","gateway":"card"})"},
        {"pay, everything", [&] { runTask(api.pay(month, "a@b.ru", "card", true, "sub000001")); }, "/api/account/pay",
         R"({"plan":"month","gateway":"card","sub_token":"sub000001","recurrent":true,"email":"a@b.ru"})"},
        {"cancelAutopay", [&] { runTask(api.cancelAutopay("sub000001")); }, "/api/account/autopay/cancel",
         R"({"sub_token":"sub000001"})"},
        {"linkStatus", [&] { runTask(api.linkStatus("sub000001")); }, "/api/account/link-status",
         R"({"sub_token":"sub000001"})"},
        {"linkEmailRequest", [&] { runTask(api.linkEmailRequest("sub000001", "я@почта.рф")); },
         "/api/account/link-email/request", R"({"sub_token":"sub000001","email":"я@почта.рф"})"},
        {"linkEmailConfirm",
         [&] { EXPECT_THROW(runTask(api.linkEmailConfirm("sub000001", "я@почта.рф", "000")), HttpFailure); },
         "/api/account/link-email/confirm", R"({"sub_token":"sub000001","email":"я@почта.рф","code":"000"})"},
        {"recoverEmail", [&] { runTask(api.recoverEmail("a@b.ru")); }, "/api/recover-email", R"({"email":"a@b.ru"})"},
        {"supportMessage", [&] { runTask(api.supportMessage("Не работает")); }, "/api/support/message",
         R"({"message":"Не работает"})"},
        {"supportFix, blank contact", [&] { runTask(api.supportFix("reset", QStringLiteral("   "))); },
         "/api/support/fix", R"({"action":"reset"})"},
        {"supportFix, no contact", [&] { runTask(api.supportFix("reset", std::nullopt)); }, "/api/support/fix",
         R"({"action":"reset"})"},
        {"supportFix, padded contact", [&] { runTask(api.supportFix("human", QStringLiteral("  @nick \n"))); },
         "/api/support/fix", R"({"action":"human","contact":"@nick"})"},
        {"telemetry", [&] { runTask(api.reportNodeTelemetry({Json{{"address", "n1"}, {"ok", false}}})); },
         "/api/telemetry/nodes", R"({"reports":[{"address":"n1","ok":false}]})"},
    };
    // The wrong confirmation code is refused by the backend, yet its request has been recorded by
    // then and is checked like the others. A contact is trimmed before it is sent: three spaces
    // leave nothing and drop the key, while "  @nick \n" goes out as "@nick".
    for (const auto &c : cases) {
        c.call();
        EXPECT_EQ(last().method, "POST") << c.name;
        EXPECT_EQ(last().path, c.path) << c.name;
        EXPECT_EQ(last().body, c.body) << c.name;
        EXPECT_EQ(last().header("content-type"), "application/json") << c.name;
    }
    // With no reports there is nothing to send, so the number of recorded requests must not
    // change.
    const auto sent = backend.server().requests().size();
    runTask(api.reportNodeTelemetry({}));
    EXPECT_EQ(backend.server().requests().size(), sent);
}

// Only a JSON true counts as true. The text "true" and the number 1 both read as false, and a
// sub_url that is not text reads as absent; none of them makes the call throw.
TEST_F(ApiClientTest, ReadsBooleansStrictlyAndFallsBackForNonObjects)
{
    answer("GET", "/api/account/subscription",
           TestReply::json({{"active", "true"}, {"auto_renew", true}, {"trial_used", 1}, {"sub_url", 5}}));
    ApiClient::AccountState state = runTask(api.accountSubscription());
    EXPECT_FALSE(state.active);
    EXPECT_TRUE(state.autoRenew);
    EXPECT_FALSE(state.trialUsed);
    EXPECT_FALSE(state.subUrl);

    // A successful status with a page in place of JSON gives the default state: all flags false
    // and no address.
    answer("GET", "/api/account/subscription", TestReply::text("<html>ok</html>", 200, "text/html"));
    state = runTask(api.accountSubscription());
    EXPECT_FALSE(state.active || state.autoRenew || state.trialUsed || state.subUrl);

    answer("POST", "/api/account/link-status", TestReply::json({{"email", "a@b.ru"}, {"telegram_linked", "yes"}}));
    const ApiClient::LinkState link = runTask(api.linkStatus("x"));
    EXPECT_EQ(link.email, "a@b.ru");
    EXPECT_FALSE(link.telegramLinked);

    answer("GET", "/api/support/status", TestReply::json({{"ai_enabled", "true"}}));
    EXPECT_FALSE(runTask(api.supportStatus()));
    answer("GET", "/api/support/status", TestReply::json({{"ai_enabled", true}}));
    EXPECT_TRUE(runTask(api.supportStatus()));

    answer("POST", "/api/support/message", TestReply::text("", 200));
    const ApiClient::SupportReply reply = runTask(api.supportMessage("?"));
    EXPECT_FALSE(reply.reply) << "the screen words an empty reply";
    EXPECT_FALSE(reply.subUrl);

    // Operations that index into the answer fail on a body that is not JSON.
    answer("POST", "/api/account/pay", TestReply::text("<html>pay</html>", 200, "text/html"));
    // The exchange itself succeeded with status 200, so the error is std::invalid_argument and not
    // HttpFailure. Code that catches HttpFailure alone would miss it.
    EXPECT_THROW(runTask(api.pay(Plan{"m", "M"}, "", "card", false, "")), std::invalid_argument);
}

TEST_F(ApiClientTest, AnswersWithoutAResultAreNotRead)
{
    // The content type promises JSON and the body breaks that promise, so a call that tried to
    // parse the answer would fail here.
    const TestReply notJson = TestReply::text("<html>done</html>", 200, "application/json");
    const struct {
        const char *path;
        std::function<QCoro::Task<>(ApiClient &)> call;
    } cases[] = {
        {"/api/account/trial", [](ApiClient &a) { return a.startTrial(); }},
        {"/api/account/autopay/cancel", [](ApiClient &a) { return a.cancelAutopay("t"); }},
        {"/api/account/link-email/request", [](ApiClient &a) { return a.linkEmailRequest("t", "a@b.ru"); }},
        {"/api/account/link-email/confirm", [](ApiClient &a) { return a.linkEmailConfirm("t", "a@b.ru", "1"); }},
        {"/api/recover-email", [](ApiClient &a) { return a.recoverEmail("a@b.ru"); }},
        {"/api/telemetry/nodes", [](ApiClient &a) { return a.reportNodeTelemetry({Json{{"n", 1}}}); }},
    };
    // Each call runs twice against the same path: first with the unreadable success, which must
    // pass, then with a 409 whose message must come through to the user unchanged.
    for (const auto &c : cases) {
        answer("POST", c.path, notJson);
        EXPECT_NO_THROW(runTask(c.call(api))) << c.path;
        // A refusal still carries its words to the user.
        answer("POST", c.path, TestReply::json({{"message", "Уже оформлено"}}, 409));
        try {
            runTask(c.call(api));
            ADD_FAILURE() << c.path;
        } catch (...) {
            EXPECT_EQ(humanizeError(std::current_exception()), "Уже оформлено") << c.path;
        }
    }
}

// A line break inside the token would end the Authorization line and turn the rest into a header
// of its own. Both break styles and a zero character are tried.
TEST_F(ApiClientTest, ATokenWithALineBreakNeverLeaves)
{
    // The route would answer with success, so a token that slipped through would show up as a
    // missing exception.
    answer("GET", "/api/account/subscription", TestReply::json({{"active", true}}));
    for (const QString &token : {QStringLiteral("abc\r\nX-Injected: 1"), QStringLiteral("abc\nX-Injected: 1"),
                                 QStringLiteral("abc") + QChar(u'\0')}) {
        storage->values.insert("account_token", token);
        EXPECT_THROW(runTask(api.accountSubscription()), HttpFailure);
    }
    // No request was recorded, which shows that the refusal comes before anything is sent and not
    // from the backend.
    EXPECT_TRUE(backend.server().requests().isEmpty());
}

TEST_F(ApiClientTest, PlanNumbersSpanSixtyFourBits)
{
    // The lowest 64-bit value is written as a subtraction because its digits alone, without the
    // sign, do not fit a signed literal. 1e18 and -4.5e15 arrive as floating-point numbers, but
    // whole and in range, and must convert exactly.
    answer("GET", "/api/plans",
           TestReply::json({{"plans",
                             {{{"slug", "m"}, {"title", "M"}, {"days", 3'000'000'000LL},
                               {"price_rub", 9'223'372'036'854'775'807LL}, {"bonus_days", -9'223'372'036'854'775'807LL - 1}},
                              {{"slug", "f"}, {"title", "F"}, {"days", 1e18}, {"price_rub", -4.5e15}}}}}));
    const ApiClient::PlanList list = runTask(api.plans());
    ASSERT_EQ(list.plans.size(), 2);
    EXPECT_EQ(list.plans[0].days, 3'000'000'000LL);
    EXPECT_EQ(list.plans[0].priceRub, std::numeric_limits<qint64>::max());
    EXPECT_EQ(list.plans[0].bonusDays, std::numeric_limits<qint64>::min());
    EXPECT_EQ(list.plans[1].days, 1'000'000'000'000'000'000LL);
    EXPECT_EQ(list.plans[1].priceRub, -4'500'000'000'000'000LL);
    // The first value is the unsigned maximum, and 1e19 in either sign lies beyond about 9.22e18.
    // Numbers out of range are refused; clamping or wrapping them would show a wrong plan.
    for (const Json &days : {Json(18'446'744'073'709'551'615ULL), Json(1e19), Json(-1e19)}) {
        answer("GET", "/api/plans", TestReply::json({{"plans", {{{"slug", "m"}, {"title", "M"}, {"days", days}}}}}));
        EXPECT_THROW(runTask(api.plans()), std::invalid_argument) << days.dump();
    }
}

TEST_F(ApiClientTest, ReadsPlansAndHandsTheLegalTextsOn)
{
    // The legal texts are one instance shared by the whole process, so the values found here are
    // kept and put back at the end for the tests that follow.
    const LegalTexts::Value before = LegalTexts::instance().current();
    QSignalSpy changed(&LegalTexts::instance(), &LegalTexts::changed);
    // Fractions are cut towards zero: 30.9 days become 30 and -2.5 bonus days become -2. Numbers a
    // plan leaves out read as 0.
    answer("GET", "/api/plans",
           TestReply::json({{"plans",
                             {{{"slug", "m"}, {"title", "Месяц"}, {"days", 30.9}, {"price_rub", 199}},
                              {{"slug", "t"}, {"title", "Проба"}, {"is_trial", true}, {"bonus_days", -2.5}}}},
                            {"gateways", {{"card", true}}},
                            {"legal", {{"purpose_short", "  Новое назначение  "}, {"disclaimer_key", "   "}}}}));
    const ApiClient::PlanList list = runTask(api.plans());
    EXPECT_TRUE(list.cardEnabled);
    ASSERT_EQ(list.plans.size(), 2);
    EXPECT_EQ(list.plans[0], (Plan{"m", "Месяц", 30, 199, false, 0}));
    EXPECT_EQ(list.plans[1], (Plan{"t", "Проба", 0, 0, true, -2}));
    // The new purpose is taken without its surrounding spaces. A blank key and an absent rest
    // leave the earlier texts as they were.
    EXPECT_EQ(LegalTexts::instance().purposeShort(), "Новое назначение");
    EXPECT_EQ(LegalTexts::instance().key(), before.key);
    EXPECT_EQ(LegalTexts::instance().rest(), before.rest);
    EXPECT_EQ(changed.count(), 1);
    // The same answer a second time changes no text, so the signal count stays at 1 and listeners
    // are not woken for nothing.
    runTask(api.plans());
    EXPECT_EQ(changed.count(), 1);

    // Plans are read more strictly than the account state: is_trial given as 1 throws here, while
    // trial_used given as 1 merely reads as false. A missing title, days sent as text and a legal
    // text that is a number also refuse the whole answer.
    const Json failing[] = {
        {{"plans", {{{"slug", "m"}, {"days", 30}}}}},
        {{"plans", {{{"slug", "m"}, {"title", "M"}, {"days", "30"}}}}},
        {{"plans", {{{"slug", "m"}, {"title", "M"}, {"is_trial", 1}}}}},
        {{"plans", {"m"}}},
        {{"plans", {{"slug", "m"}}}},
        {{"plans", Json::array()}, {"legal", {{"purpose_short", 5}}}},
        Json::array(),
    };
    for (const Json &body : failing) {
        answer("GET", "/api/plans", TestReply::json(body));
        EXPECT_THROW(runTask(api.plans()), std::invalid_argument) << body.dump();
    }
    // The card gateway follows the lenient rule again: the text "true" leaves it disabled without
    // an error.
    answer("GET", "/api/plans", TestReply::json({{"plans", Json::array()}, {"gateways", {{"card", "true"}}}}));
    EXPECT_FALSE(runTask(api.plans()).cardEnabled);
    LegalTexts::instance().update(before.key, before.purposeShort, before.rest);
}

TEST_F(ApiClientTest, HumanizesEveryKindOfFailure)
{
    // Given a body, the failure carries a response with status 400 holding it; without one it has
    // no response at all, as when no answer ever came.
    const auto failure = [](HttpFailure::Kind kind, std::optional<Json> body = std::nullopt) {
        std::optional<HttpResponse> response;
        if (body) {
            response.emplace();
            response->statusCode = 400;
            response->data = *body;
        }
        return std::make_exception_ptr(HttpFailure(kind, "x", nullptr, response));
    };
    const QString timeout = "Сервер не отвечает. Проверь соединение и попробуй ещё раз.";
    const QString offline = "Нет связи с сервером. Проверь интернет и попробуй ещё раз.";
    const QString generic = "Что-то пошло не так. Попробуй позже.";
    // The cases fix an order of choice. A message that is text and not blank wins, even over a
    // connection error, and is passed on with its spaces. Otherwise the kind picks the timeout or
    // offline wording. What remains, errors from outside HTTP and a null pointer included, gets
    // the general sentence.
    const struct {
        const char *name;
        std::exception_ptr error;
        QString text;
    } cases[] = {
        {"connect timeout", failure(HttpFailure::Kind::connectionTimeout), timeout},
        {"send timeout", failure(HttpFailure::Kind::sendTimeout), timeout},
        {"receive timeout", failure(HttpFailure::Kind::receiveTimeout), timeout},
        {"connection error", failure(HttpFailure::Kind::connectionError), offline},
        {"bad response", failure(HttpFailure::Kind::badResponse, Json("")), generic},
        {"other", failure(HttpFailure::Kind::other), generic},
        {"message as sent", failure(HttpFailure::Kind::badResponse, Json{{"message", " Нет денег "}}), " Нет денег "},
        {"message wins over kind", failure(HttpFailure::Kind::connectionError, Json{{"message", "Стоп"}}), "Стоп"},
        {"blank message", failure(HttpFailure::Kind::badResponse, Json{{"message", "  "}}), generic},
        {"message not text", failure(HttpFailure::Kind::receiveTimeout, Json{{"message", 5}}), timeout},
        {"not an HTTP failure", std::make_exception_ptr(std::invalid_argument("\"slug\" must be a string")), generic},
        {"nothing", std::exception_ptr(), generic},
    };
    for (const auto &c : cases)
        EXPECT_EQ(humanizeError(c.error), c.text) << c.name;

    // The backend's own refusal reaches the user in its words; an empty 4xx does not.
    backend.addAccount().trialUsed = true;
    storage->values.insert("account_token", "token-1");
    try {
        runTask(api.startTrial());
        ADD_FAILURE();
    } catch (...) {
        EXPECT_EQ(humanizeError(std::current_exception()), "Пробный период уже использован");
    }
    // A 403 with an empty body has no message to show. The failure keeps its kind and status for
    // the code, while the user reads the general sentence.
    answer("POST", "/api/account/trial", TestReply::text("", 403));
    try {
        runTask(api.startTrial());
        ADD_FAILURE();
    } catch (const HttpFailure &f) {
        EXPECT_EQ(f.kind(), HttpFailure::Kind::badResponse);
        EXPECT_EQ(f.response()->statusCode, 403);
        EXPECT_EQ(humanizeError(std::current_exception()), generic);
    }
}

TEST_F(ApiClientTest, UnreachableBackendIsAConnectionError)
{
    // The fixture gave the name service an address for kHost alone, so this host cannot be
    // resolved even though the backend is running. A failed lookup has to reach the caller as a
    // connection error, with the offline wording.
    ApiClient elsewhere{SecureStore(storage), backend.apiBaseUrl("unknown.qrion.test")};
    try {
        runTask(elsewhere.recoverEmail("a@b.ru"));
        ADD_FAILURE();
    } catch (const HttpFailure &f) {
        EXPECT_EQ(f.kind(), HttpFailure::Kind::connectionError);
        EXPECT_EQ(humanizeError(std::current_exception()), "Нет связи с сервером. Проверь интернет и попробуй ещё раз.");
    }
}
