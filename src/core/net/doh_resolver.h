#pragma once

#include "net/http_client.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace qrion {

// Turns a host name into one IPv4 address without the system resolver: asks
// public DNS-over-HTTPS JSON services, reached by IP address, and caches each
// answer for its time to live. Every user makes its own instance.
class DohResolver {
public:
    struct Options {
        QStringList services;
        std::chrono::milliseconds connectTimeout{10'000};
        std::chrono::milliseconds receiveTimeout{10'000};
        std::function<QDateTime()> clock;
    };

    // The services of AppConfig, 10 s limits, the system clock.
    DohResolver();
    explicit DohResolver(Options options);

    // An IP literal comes back unchanged. Fails with std::runtime_error
    // "DoH: cannot resolve HOST (LAST ERROR or null)".
    QCoro::Task<QString> resolve(QString host);

    static bool isIpLiteral(const QString &host);

private:
    struct CacheEntry {
        QString address;
        QDateTime validUntil;
    };

    QCoro::Task<std::optional<CacheEntry>> query(QString serviceUrl, QString host);

    Options m_options;
    HttpClient m_client;
    QHash<QString, CacheEntry> m_cache;
};

} // namespace qrion
