#pragma once

#include "net/http_client.h"
#include "subscription/sub_result.h"

#include <QCoroTask>

namespace qrion {

// Downloads a subscription URL through the DNS-over-HTTPS transport and
// turns the answer into node links and an expiry.
class SubscriptionService {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{8'000};
    static constexpr std::chrono::milliseconds kReceiveTimeout{20'000};
    // Link lists run larger than the backend's answers.
    static constexpr qsizetype kResponseLimit = 8 * 1024 * 1024;

    SubscriptionService();

    // Fails with the HTTP client's error, or with the expiry header's.
    QCoro::Task<SubResult> fetch(QString url, QString deviceKey);

    HttpClient &http() { return m_http; }

private:
    HttpClient m_http;
};

} // namespace qrion
