#include "net/http_failure.h"

namespace qrion {

HttpFailure::HttpFailure(Kind kind, const QString &message, std::exception_ptr cause,
                         std::optional<HttpResponse> response)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_cause(std::move(cause)),
      m_response(std::move(response))
{
}

const char *HttpFailure::kindName(Kind kind)
{
    switch (kind) {
    case Kind::connectionTimeout: return "connectionTimeout";
    case Kind::sendTimeout: return "sendTimeout";
    case Kind::receiveTimeout: return "receiveTimeout";
    case Kind::connectionError: return "connectionError";
    case Kind::badResponse: return "badResponse";
    case Kind::other: return "other";
    }
    return "other";
}

} // namespace qrion
