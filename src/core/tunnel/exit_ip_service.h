#pragma once

#include "subscription/node_link.h"
#include "net/http_client.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <optional>

namespace qrion {

// Asks public IP-echo services which IPv4 address the traffic leaves from,
// and finds the node whose host is that address. Uses the standard transport:
// while the tunnel is up its requests travel through it.
class ExitIpService {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{8'000};
    static constexpr std::chrono::milliseconds kReceiveTimeout{8'000};

    // The URLs default to AppConfig::ipEchoUrls, asked in order.
    explicit ExitIpService(std::optional<QStringList> urls = std::nullopt);

    // Never fails: none when no service gave an IPv4 address.
    QCoro::Task<std::optional<QString>> fetch();

    static bool isIpv4(const QString &text);
    static std::optional<NodeLink> matchNode(const QList<NodeLink> &links, const QString &address);

private:
    QStringList m_urls;
    HttpClient m_http;
};

} // namespace qrion
