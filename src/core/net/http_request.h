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
    // Answers are small JSON documents and link lists; anything far larger is
    // a broken or hostile server.
    static constexpr qsizetype kDefaultResponseLimit = 4 * 1024 * 1024;

    QByteArray method = "GET";
    QUrl url;
    // In the order they were set; a header whose value is absent is not sent.
    QList<QPair<QString, std::optional<QString>>> headers;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    QByteArray body;
    // The most bytes a transport reads of the answer (head and body) before
    // it gives up with badResponse.
    qsizetype responseLimit = kDefaultResponseLimit;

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

    // The name of the first header whose name or value holds CR, LF or NUL:
    // written out, it would end the header line and start another.
    std::optional<QString> unsafeHeader() const
    {
        const auto unsafe = [](const QString &text) {
            return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))
                || text.contains(QChar(u'\0'));
        };
        for (const auto &[name, value] : headers) {
            if (unsafe(name) || (value && unsafe(*value)))
                return name;
        }
        return std::nullopt;
    }
};

} // namespace qrion
