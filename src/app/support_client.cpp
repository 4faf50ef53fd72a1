/*
 * Sends the support chat's requests and turns their failures into ordinary results, so that QML
 * always has a value to continue with. The public methods wrap the private coroutines as QML
 * tasks.
 */
#include "support_client.h"

#include <exception>

namespace qrion {

namespace {

QVariantMap answer(bool ok, const QString &text)
{
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("text"), text}};
}

} // namespace

QCoro::QmlTask SupportClient::runStatus()
{
    return status();
}

QCoro::QmlTask SupportClient::runMessage(const QString &text)
{
    return message(text);
}

QCoro::QmlTask SupportClient::runFix(const QString &action, const QString &contact)
{
    return fix(action, contact);
}

QCoro::Task<bool> SupportClient::status()
{
    try {
        co_return co_await m_api.supportStatus();
    } catch (...) {
        // A failed request counts as "no", the same answer as a backend that declines.
        co_return false;
    }
}

// The text is taken by value so the coroutine's frame keeps its own copy while the request is
// under way.
QCoro::Task<QVariantMap> SupportClient::message(QString text)
{
    std::exception_ptr failure;
    try {
        const ApiClient::SupportReply reply = co_await m_api.supportMessage(text);
        co_return answer(true, reply.reply);
    } catch (...) {
        // The exception_ptr keeps the exception alive after the handler ends, so its text can be
        // made below.
        failure = std::current_exception();
    }
    co_return answer(false, humanizeError(failure));
}

QCoro::Task<QVariantMap> SupportClient::fix(QString action, QString contact)
{
    const QString trimmed = contact.trimmed();
    // Trimming comes first, so "  " becomes nullopt and " abc " is sent as "abc".
    const std::optional<QString> sent = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    std::exception_ptr failure;
    try {
        const ApiClient::SupportReply reply = co_await m_api.supportFix(action, sent);
        co_return answer(true, reply.reply);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return answer(false, humanizeError(failure));
}

} // namespace qrion
