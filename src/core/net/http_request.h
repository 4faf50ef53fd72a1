#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace qrion {

// One request as the HTTP client hands it to its transport.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    // In the order they were set; a header whose value is absent is not sent.
    QList<QPair<QString, std::optional<QString>>> headers;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    QByteArray body;

    // Replaces the value of a header of that name in any letter case, keeping
    // its place, or appends the header.
    void setHeader(const QString &name, std::optional<QString> value)
    {
        for (auto &header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                header.second = std::move(value);
                return;
            }
        }
        headers.append({name, std::move(value)});
    }
};

} // namespace qrion
