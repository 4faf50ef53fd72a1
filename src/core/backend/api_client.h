#pragma once

#include "net/http_client.h"
#include "backend/api_answers.h"
#include "storage/secure_store.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <vector>

namespace qrion {

// The client's only channel to the service's backend. Every request goes
// through the DNS-over-HTTPS transport and carries the stored account token,
// read anew for each request.
class ApiClient {
public:
    using Registration = ApiAnswers::Registration;
    using AccountState = ApiAnswers::AccountState;
    using LinkState = ApiAnswers::LinkState;
    using PlanList = ApiAnswers::PlanList;
    using SupportReply = ApiAnswers::SupportReply;

    static constexpr std::chrono::milliseconds kConnectTimeout{8'000};
    static constexpr std::chrono::milliseconds kReceiveTimeout{20'000};

    // The base URL defaults to AppConfig::apiBaseUrl.
    explicit ApiClient(SecureStore store = SecureStore(), std::optional<QString> baseUrl = std::nullopt);

    QCoro::Task<Registration> registerAccount(std::optional<QString> installId, QString platform);
    QCoro::Task<AccountState> accountSubscription();
    QCoro::Task<> startTrial();
    QCoro::Task<QString> pay(Plan plan, QString email, QString gateway, bool recurrent, QString subToken);
    QCoro::Task<> cancelAutopay(QString subToken);
    QCoro::Task<LinkState> linkStatus(QString subToken);
    QCoro::Task<> linkEmailRequest(QString subToken, QString email);
    QCoro::Task<> linkEmailConfirm(QString subToken, QString email, QString code);
    QCoro::Task<> recoverEmail(QString email);
    // Hands a "legal" object of the answer to LegalTexts.
    QCoro::Task<PlanList> plans();
    QCoro::Task<SupportReply> supportMessage(QString message);
    QCoro::Task<SupportReply> supportFix(QString action, std::optional<QString> contact);
    QCoro::Task<bool> supportStatus();
    // Sends nothing for an empty list.
    QCoro::Task<> reportNodeTelemetry(std::vector<nlohmann::ordered_json> reports);

    HttpClient &http() { return m_http; }

private:
    QCoro::Task<HttpRequest> authorize(HttpRequest request);
    QCoro::Task<HttpResponse> get(QString path);
    // The calls whose answer carries nothing pass ResponseType::none: only
    // the status is checked.
    QCoro::Task<HttpResponse> post(QString path, std::optional<nlohmann::ordered_json> body,
                                   HttpClient::ResponseType type = HttpClient::ResponseType::json);

    SecureStore m_store;
    HttpClient m_http;
};

} // namespace qrion
