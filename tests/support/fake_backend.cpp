/*
 * Answers API, subscription and payment-page requests from accounts held in memory. Registration
 * creates an account with two keys: `token`, read from the Authorization header, and `subToken`,
 * read from request bodies and from the /sub/ and /pay/ paths. A purchase takes two steps: the pay
 * call stores the plan's days in pendingDays and returns a page address, and fetching that page
 * moves the days into expiresAt. Handlers read the public fields when a request arrives, so a test
 * can change plans, subscription lines or the clock between requests.
 */
#include "fake_backend.h"

#include "scoped_app_config.h"

#include <QDateTime>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

namespace qrion::testing {
namespace {

using Json = nlohmann::ordered_json;

TestReply ok()
{
    return TestReply::json({{"ok", true}});
}

TestReply refuse(int status, const char *message)
{
    return TestReply::json({{"message", message}}, status);
}

// Gives an empty string when the body is not an object, the key is absent or its value is not a
// string, so handlers need only one isEmpty() test to refuse any of these.
QString field(const Json &body, const char *key)
{
    return body.is_object() && body.contains(key) && body[key].is_string()
        ? QString::fromStdString(body[key].get<std::string>())
        : QString();
}

// The last argument turns parse exceptions off: a malformed body becomes a discarded value, which
// is not an object, so field() reads it as having no fields.
Json bodyOf(const TestRequest &request)
{
    return Json::parse(request.body.cbegin(), request.body.cend(), nullptr, false);
}

} // namespace

FakeBackend::FakeBackend()
{
    plansAnswer = {
        {"plans",
         {{{"slug", "trial"}, {"title", "Пробный период"}, {"days", 3}, {"price_rub", 0}, {"is_trial", true}},
          {{"slug", "month"}, {"title", "1 месяц"}, {"days", 30}, {"price_rub", 199}},
          {{"slug", "year"}, {"title", "12 месяцев"}, {"days", 365}, {"price_rub", 1490}, {"bonus_days", 30}}}},
        {"gateways", {{"card", true}, {"crypto", true}}},
    };
    // Tests replace this clock to move trial and payment expiries without waiting.
    now = [] { return QDateTime::currentSecsSinceEpoch(); };
    addApiRoutes();
}

QString FakeBackend::apiBaseUrl(const QString &host) const
{
    return m_server.url(QStringLiteral("/api"), host);
}

QString FakeBackend::subscriptionUrl(const QString &subToken, const QString &host) const
{
    return m_server.url(QStringLiteral("/sub/") + subToken, host);
}

AppConfig FakeBackend::settings() const
{
    AppConfig config = ScopedAppConfig::trustingTestCa();
    config.apiBaseUrl = apiBaseUrl();
    return config;
}

// The `account` reference is used up before another account can be added, as addAccount()
// requires.
QHash<QString, QString> FakeBackend::registeredDevice()
{
    const Account &account = addAccount();
    return {{QStringLiteral("account_token"), account.token},
            {QStringLiteral("subscription_url"), subscriptionUrl(account.subToken)}};
}

// Ids start at 1, so the first account gets "token-1" and "sub000001". The reference points into
// m_accounts: another call may move the list's elements, so don't keep it across one.
FakeBackend::Account &FakeBackend::addAccount()
{
    const int id = m_nextId++;
    Account account;
    account.token = QStringLiteral("token-%1").arg(id);
    account.subToken = QStringLiteral("sub%1").arg(id, 6, 10, QLatin1Char('0'));
    m_accounts.append(account);
    return m_accounts.last();
}

const QList<FakeBackend::Account> &FakeBackend::accounts() const
{
    return m_accounts;
}

FakeBackend::Account *FakeBackend::accountByToken(const QString &token)
{
    for (Account &account : m_accounts) {
        if (account.token == token)
            return &account;
    }
    return nullptr;
}

FakeBackend::Account *FakeBackend::accountBySubToken(const QString &subToken)
{
    for (Account &account : m_accounts) {
        if (account.subToken == subToken)
            return &account;
    }
    return nullptr;
}

// Accepts only the exact prefix "Bearer ", whose seven characters mid(7) skips: "Bearer token-1"
// looks up "token-1". A missing header and an unknown token both give nullptr, which the callers
// decide how to treat.
FakeBackend::Account *FakeBackend::authorized(const TestRequest &request)
{
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer "))
        return nullptr;
    return accountByToken(QString::fromUtf8(header.mid(7)));
}

// Reads plansAnswer on each call, so plans replaced by a test count here too. With the default
// plans "year" gives 365 + 30 = 395 and "month", which has no bonus_days, gives 30.
int FakeBackend::planDays(const QString &slug) const
{
    for (const Json &plan : plansAnswer.value("plans", Json::array())) {
        if (plan.value("slug", std::string()) == slug.toStdString())
            return plan.value("days", 0) + plan.value("bonus_days", 0);
    }
    return 0;
}

// Adds the days to whichever is later, the current expiry or now, so time left is kept and a
// lapsed account starts afresh: 30 days bought with 10 left end 40 days from now. Zero days still
// activate the account but leave its expiry alone.
void FakeBackend::extend(Account &account, int days)
{
    account.active = true;
    if (days > 0)
        account.expiresAt = std::max(account.expiresAt, now()) + qint64(days) * 86400;
}

// Runs at construction and again from restoreRoutes(). A second run puts the handlers back but
// resets no state: accounts, plans, e-mail codes and telemetry stay as they are. The handlers
// capture `this`, so the backend must stay at one address while its server runs.
void FakeBackend::addApiRoutes()
{
    TestHttpServer &s = m_server;
    s.route("POST", "/api/account/register", [this](const TestRequest &request) {
        const Json body = bodyOf(request);
        if (field(body, "platform").isEmpty())
            return refuse(400, "Не указана платформа");
        const Account &account = addAccount();
        return TestReply::json({{"account_token", account.token.toStdString()},
                                {"sub_url", subscriptionUrl(account.subToken).toStdString()}});
    });
    s.route("GET", "/api/account/subscription", [this](const TestRequest &request) {
        const Account *account = authorized(request);
        if (!account)
            return refuse(401, "Нужна авторизация");
        return TestReply::json({{"active", account->active},
                                {"auto_renew", account->autoRenew},
                                {"sub_url", subscriptionUrl(account->subToken).toStdString()},
                                {"trial_used", account->trialUsed}});
    });
    s.route("POST", "/api/account/trial", [this](const TestRequest &request) {
        Account *account = authorized(request);
        if (!account)
            return refuse(401, "Нужна авторизация");
        if (account->trialUsed)
            return refuse(409, "Пробный период уже использован");
        account->trialUsed = true;
        // The trial's length comes from the plan marked is_trial, 3 days by default, and
        // bonus_days are not added. If several plans are marked, the last one decides.
        for (const Json &plan : plansAnswer.value("plans", Json::array())) {
            if (plan.value("is_trial", false))
                account->pendingDays = plan.value("days", 0);
        }
        extend(*account, std::exchange(account->pendingDays, 0));
        return ok();
    });
    s.route("POST", "/api/account/pay", [this](const TestRequest &request) {
        const Json body = bodyOf(request);
        if (field(body, "plan").isEmpty() || field(body, "gateway").isEmpty())
            return refuse(400, "Не выбран тариф или способ оплаты");
        // The sub_token in the body decides which account pays; the Authorization header is
        // consulted only when that token is absent or unknown.
        Account *account = accountBySubToken(field(body, "sub_token"));
        if (!account)
            account = authorized(request);
        if (!account)
            return refuse(401, "Нужна авторизация");
        // The checks above have shown that the body is an object, which value() needs: it throws
        // on other JSON types. Renewal is switched on by the pay call itself, before the page is
        // opened, and a request without "recurrent" leaves the earlier choice in place.
        if (body.value("recurrent", false))
            account->autoRenew = true;
        // Replaces what an earlier unpaid request left, so only the plan asked for last is paid.
        // An unknown slug stores 0, and opening the page then activates the account without moving
        // its expiry.
        account->pendingDays = planDays(field(body, "plan"));
        return TestReply::json({{"pay_url", m_server.url(QStringLiteral("/pay/") + account->subToken).toStdString()}});
    });
    s.routePrefix("GET", "/pay/", [this](const TestRequest &request) {
        // mid(5) drops "/pay/", so "/pay/sub000001" finds the account whose subToken is
        // "sub000001".
        Account *account = accountBySubToken(QString::fromUtf8(request.path.mid(5)));
        if (!account)
            return TestReply::text("<h1>Счёт не найден</h1>", 404, "text/html; charset=utf-8");
        // Taking the days also sets pendingDays to 0, so reloading the page adds nothing: the
        // second visit extends by 0 days.
        extend(*account, std::exchange(account->pendingDays, 0));
        return TestReply::text("<!doctype html><meta charset=\"utf-8\"><title>Оплата</title>"
                               "<h1>Оплата прошла</h1><p>Можно вернуться в приложение.</p>",
                               200, "text/html; charset=utf-8");
    });
    s.route("POST", "/api/account/autopay/cancel", [this](const TestRequest &request) {
        Account *account = accountBySubToken(field(bodyOf(request), "sub_token"));
        if (!account)
            return refuse(404, "Подписка не найдена");
        account->autoRenew = false;
        return ok();
    });
    s.route("POST", "/api/account/link-status", [this](const TestRequest &request) {
        const Account *account = accountBySubToken(field(bodyOf(request), "sub_token"));
        if (!account)
            return refuse(404, "Подписка не найдена");
        // "email" is present in the answer even before an address is bound; it is null until then.
        Json answer = {{"email", nullptr}, {"telegram_linked", account->telegramLinked}};
        if (!account->email.isEmpty())
            answer["email"] = account->email.toStdString();
        return TestReply::json(answer);
    });
    s.route("POST", "/api/account/link-email/request", [this](const TestRequest &request) {
        const Json body = bodyOf(request);
        const QString email = field(body, "email");
        if (!accountBySubToken(field(body, "sub_token")) || !email.contains(QLatin1Char('@')))
            return refuse(400, "Проверь адрес почты");
        // The remainder is taken before 100000 is added, so the code always has six digits, from
        // 100000 to 999999. The size counts the addresses stored so far: the first request gives
        // 100000, and one made with a single address stored gives 107919.
        const QString code = QStringLiteral("%1").arg(100000 + emailCodes.size() * 7919 % 900000);
        // Keyed by address, so a new request replaces the code sent there before.
        emailCodes.insert(email, code);
        if (onEmailCode)
            onEmailCode(email, code);
        return ok();
    });
    s.route("POST", "/api/account/link-email/confirm", [this](const TestRequest &request) {
        const Json body = bodyOf(request);
        Account *account = accountBySubToken(field(body, "sub_token"));
        const QString email = field(body, "email");
        if (!account || emailCodes.value(email) != field(body, "code") || email.isEmpty())
            return refuse(400, "Неверный код");
        account->email = email;
        return ok();
    });
    s.route("POST", "/api/recover-email", [](const TestRequest &request) {
        // Only the form of the address is checked; whether an account has it makes no difference
        // to the answer.
        if (!field(bodyOf(request), "email").contains(QLatin1Char('@')))
            return refuse(400, "Проверь адрес почты");
        return ok();
    });
    s.route("GET", "/api/plans", [this](const TestRequest &) { return TestReply::json(plansAnswer); });
    s.route("POST", "/api/support/message", [](const TestRequest &request) {
        const QString message = field(bodyOf(request), "message");
        return TestReply::json({{"reply", QStringLiteral("Спасибо, сообщение «%1» получили. Оператор ответит здесь "
                                                         "же, обычно в течение 15 минут.")
                                              .arg(message)
                                              .toStdString()}});
    });
    s.route("POST", "/api/support/fix", [this](const TestRequest &request) {
        const Json body = bodyOf(request);
        static const QHash<QString, const char *> replies = {
            {QStringLiteral("access"), "Проверили: подписка на месте. Выслали ссылку заново, список локаций обновлён."},
            {QStringLiteral("refresh"), "Обновили список серверов. Подключись ещё раз или выбери другую локацию."},
            {QStringLiteral("payment"), "Нашли платёж и продлили подписку. Обнови главный экран."},
            {QStringLiteral("nodes"), "Перевели на менее загруженные серверы. Включи автовыбор, чтобы уходить с "
                                      "медленных самостоятельно."},
            {QStringLiteral("escalate"), "Передали вопрос оператору: ответим по указанному контакту в течение часа."},
        };
        // An action outside the table gets the short default reply. Authorization is optional
        // here: without a known token the answer merely lacks "sub_url".
        Json answer = {{"reply", replies.value(field(body, "action"), "Готово.")}};
        if (const Account *account = authorized(request))
            answer["sub_url"] = subscriptionUrl(account->subToken).toStdString();
        return TestReply::json(answer);
    });
    s.route("GET", "/api/support/status", [](const TestRequest &) { return TestReply::json({{"ai_enabled", true}}); });
    s.route("POST", "/api/telemetry/nodes", [this](const TestRequest &request) {
        const Json body = bodyOf(request);
        // The shape is checked before anything is stored, so a refused request leaves `telemetry`
        // unchanged.
        if (!body.is_object() || !body.contains("reports") || !body["reports"].is_array())
            return refuse(400, "Нет отчётов");
        for (const Json &report : body["reports"])
            telemetry.append(report);
        return ok();
    });
    s.routePrefix("GET", "/sub/", [this](const TestRequest &request) {
        Account *account = accountBySubToken(QString::fromUtf8(request.path.mid(5)));
        if (!account)
            return TestReply::text("not found", 404);
        const QString deviceKey = QUrlQuery(QString::fromLatin1(request.query))
                                      .queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded);
        // Each device key is kept once, in order of first fetch, so repeated fetches by one device
        // do not lengthen the list. A fetch without "d" is served but leaves no key.
        if (!deviceKey.isEmpty() && !account->deviceKeys.contains(deviceKey))
            account->deviceKeys.append(deviceKey);
        TestReply reply = TestReply::text(subscriptionLines.join(QLatin1Char('\n')).toUtf8().toBase64());
        QByteArray info = "upload=0; download=0; total=0";
        // The account's own expiry wins over the shared subscriptionExpire. When neither is set,
        // the header carries no expire= part.
        const qint64 expire = account->expiresAt > 0 ? account->expiresAt : subscriptionExpire;
        if (expire > 0)
            info += "; expire=" + QByteArray::number(expire);
        reply.headers.append({"subscription-userinfo", info});
        return reply;
    });
}

} // namespace qrion::testing
