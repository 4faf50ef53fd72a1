/*
 * Sends the app's backend calls as coroutines over one HttpClient. A public method builds a path
 * and, where needed, a JSON body, hands them to get() or post(), and gives an answer that carries
 * data to the matching ApiAnswers reader; a hook set in the constructor adds the account token on
 * the way out. Nothing here catches, so an exception from a send or a reader travels to whoever
 * awaits the task. Arguments are taken by value because a suspended coroutine can outlive what the
 * caller passed.
 */
#include "backend/api_client.h"

#include "config/app_config.h"
#include "net/http_failure.h"
#include "util/json_fields.h"
#include "net/doh_http_client_adapter.h"
#include "backend/legal_texts.h"

namespace qrion {
namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

// The base address is copied here, so a later AppConfig::setInstance does not redirect an existing
// client. The hook keeps `this`, so the object must stay at the same address for as long as m_http
// can send. m_store is declared before m_http and is therefore destroyed after it, which keeps the
// store alive for the hook.
ApiClient::ApiClient(SecureStore store, std::optional<QString> baseUrl)
    : m_store(std::move(store)),
      m_http(HttpClient::Options{baseUrl.value_or(AppConfig::instance().apiBaseUrl),
                                 {{QStringLiteral("Accept"), QStringLiteral("application/json")}},
                                 kConnectTimeout,
                                 kReceiveTimeout})
{
    applyDohResolver(m_http);
    m_http.addRequestHook([this](HttpRequest request) { return authorize(std::move(request)); });
}

QCoro::Task<HttpRequest> ApiClient::authorize(HttpRequest request)
{
    const std::optional<QString> token = co_await m_store.storage().read(QString::fromLatin1(SecureStore::kAccountToken));
    // With no stored token the request goes out without the header, which lets registerAccount()
    // be called before there is an account.
    if (token)
        request.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    co_return request;
}

QCoro::Task<HttpResponse> ApiClient::get(QString path)
{
    HttpClient::Call call;
    call.path = std::move(path);
    co_return co_await m_http.send(std::move(call));
}

QCoro::Task<HttpResponse> ApiClient::post(QString path, std::optional<Json> body, HttpClient::ResponseType type)
{
    HttpClient::Call call;
    call.method = "POST";
    call.path = std::move(path);
    call.json = std::move(body);
    call.responseType = type;
    co_return co_await m_http.send(std::move(call));
}

QCoro::Task<ApiClient::Registration> ApiClient::registerAccount(std::optional<QString> installId, QString platform)
{
    // A braced list of name-value pairs becomes a JSON object, here {"platform": ...};
    // "install_id" joins it only when the caller has one.
    Json body = {{"platform", utf8(platform)}};
    if (installId)
        body["install_id"] = utf8(*installId);
    const HttpResponse response = co_await post(QStringLiteral("/account/register"), std::move(body));
    co_return ApiAnswers::registration(response.data);
}

QCoro::Task<ApiClient::AccountState> ApiClient::accountSubscription()
{
    const HttpResponse response = co_await get(QStringLiteral("/account/subscription"));
    co_return ApiAnswers::accountState(response.data);
}

QCoro::Task<> ApiClient::startTrial()
{
    co_await post(QStringLiteral("/account/trial"), std::nullopt, HttpClient::ResponseType::none);
}

QCoro::Task<QString> ApiClient::pay(Plan plan, QString email, QString gateway, bool recurrent, QString subToken)
{
    // Optional fields are left out rather than sent empty: with no token, no email and recurrent
    // false, the body holds just "plan" and "gateway".
    Json body = {{"plan", utf8(plan.slug)}, {"gateway", utf8(gateway)}};
    if (!subToken.isEmpty())
        body["sub_token"] = utf8(subToken);
    if (recurrent)
        body["recurrent"] = true;
    if (!email.isEmpty())
        body["email"] = utf8(email);
    const HttpResponse response = co_await post(QStringLiteral("/account/pay"), std::move(body));
    co_return ApiAnswers::payUrl(response.data);
}

QCoro::Task<> ApiClient::cancelAutopay(QString subToken)
{
    const Json body = Json{{"sub_token", utf8(subToken)}};
    co_await post(QStringLiteral("/account/autopay/cancel"), body, HttpClient::ResponseType::none);
}

QCoro::Task<ApiClient::LinkState> ApiClient::linkStatus(QString subToken)
{
    const Json body = Json{{"sub_token", utf8(subToken)}};
    const HttpResponse response = co_await post(QStringLiteral("/account/link-status"), body);
    co_return ApiAnswers::linkState(response.data);
}

QCoro::Task<> ApiClient::linkEmailRequest(QString subToken, QString email)
{
    const Json body = Json{{"sub_token", utf8(subToken)}, {"email", utf8(email)}};
    co_await post(QStringLiteral("/account/link-email/request"), body, HttpClient::ResponseType::none);
}

QCoro::Task<> ApiClient::linkEmailConfirm(QString subToken, QString email, QString code)
{
    const Json body = Json{{"sub_token", utf8(subToken)}, {"email", utf8(email)}, {"code", utf8(code)}};
    co_await post(QStringLiteral("/account/link-email/confirm"), body, HttpClient::ResponseType::none);
}

QCoro::Task<> ApiClient::recoverEmail(QString email)
{
    const Json body = Json{{"email", utf8(email)}};
    co_await post(QStringLiteral("/recover-email"), body, HttpClient::ResponseType::none);
}

QCoro::Task<ApiClient::PlanList> ApiClient::plans()
{
    const HttpResponse response = co_await get(QStringLiteral("/plans"));
    // Reading comes first, so an answer with a malformed plan throws before the shared legal texts
    // change. The update runs before co_return, so a caller that receives the list already sees
    // the new texts.
    const PlanList list = ApiAnswers::planList(response.data);
    if (list.legal)
        LegalTexts::instance().update(list.legal->key, list.legal->purposeShort, list.legal->rest);
    co_return list;
}

QCoro::Task<ApiClient::SupportReply> ApiClient::supportMessage(QString message)
{
    const Json body = Json{{"message", utf8(message)}};
    const HttpResponse response = co_await post(QStringLiteral("/support/message"), body);
    co_return ApiAnswers::supportReply(response.data);
}

QCoro::Task<ApiClient::SupportReply> ApiClient::supportFix(QString action, std::optional<QString> contact)
{
    Json body = {{"action", utf8(action)}};
    // An absent, an empty and an all-blank contact are treated alike and the field is left out; "
    // a1 " is sent as "a1".
    const QString trimmed = contact.value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        body["contact"] = utf8(trimmed);
    const HttpResponse response = co_await post(QStringLiteral("/support/fix"), std::move(body));
    co_return ApiAnswers::supportReply(response.data);
}

QCoro::Task<bool> ApiClient::supportStatus()
{
    const HttpResponse response = co_await get(QStringLiteral("/support/status"));
    co_return ApiAnswers::supportEnabled(response.data);
}

QCoro::Task<> ApiClient::reportNodeTelemetry(std::vector<Json> reports)
{
    if (reports.empty())
        co_return;
    Json list = Json::array();
    // The vector belongs to this coroutine, so its items can be moved out instead of copied; two
    // reports a and b end up as {"reports": [a, b]}.
    for (Json &report : reports)
        list.push_back(std::move(report));
    const Json body = Json{{"reports", std::move(list)}};
    co_await post(QStringLiteral("/telemetry/nodes"), body, HttpClient::ResponseType::none);
}

} // namespace qrion
