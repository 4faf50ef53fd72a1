#pragma once

#include "net/http_response.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace qrion {

// The error of the HTTP client and its transports.
class HttpFailure : public std::runtime_error {
public:
    enum class Kind { connectionTimeout, sendTimeout, receiveTimeout, connectionError, badResponse, other };

    HttpFailure(Kind kind, const QString &message, std::exception_ptr cause = nullptr,
                std::optional<HttpResponse> response = std::nullopt);

    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }
    std::exception_ptr cause() const { return m_cause; }
    // The answer, when one was received (a failed status check).
    const std::optional<HttpResponse> &response() const { return m_response; }

    static const char *kindName(Kind kind);

private:
    Kind m_kind;
    std::exception_ptr m_cause;
    std::optional<HttpResponse> m_response;
};

} // namespace qrion
