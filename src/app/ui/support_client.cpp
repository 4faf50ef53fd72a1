/*
 * Sends support requests as coroutines that own copies of the client and their arguments, so they
 * can finish after the caller is gone. Message and fix failures become an ordinary answer with ok
 * false, while a failed status request becomes plain false; the technical detail goes to the log.
 */
#include "support_client.h"

#include "problem_texts.h"
#include "util/log_categories.h"

#include <exception>

namespace qrion {

namespace {

QVariantMap answer(bool ok, const QString &text)
{
    return {{QStringLiteral("ok"), ok}, {QStringLiteral("text"), text}};
}

// A reply without words is still a reply.
QVariantMap replied(const ApiClient::SupportReply &reply)
{
    return answer(true, reply.reply.value_or(SupportClient::tr("Готово.")));
}

// The log gets the detail and the user gets the humanized text, so the two are never mixed.
QVariantMap failed(const char *request, const std::exception_ptr &failure)
{
    qCInfo(lcHttp).noquote() << "support" << request << "failed:" << Problem::detailOf(failure);
    return answer(false, humanizeError(failure));
}

// A caller cannot tell a failed request from a backend that says no: both give false.
QCoro::Task<bool> status(std::shared_ptr<ApiClient> api)
{
    try {
        co_return co_await api->supportStatus();
    } catch (...) {
        qCInfo(lcHttp).noquote() << "support status failed:" << Problem::detailOf(std::current_exception());
        co_return false;
    }
}

// The text is a copy because the caller's string may be gone when the coroutine resumes.
QCoro::Task<QVariantMap> message(std::shared_ptr<ApiClient> api, QString text)
{
    std::exception_ptr failure;
    try {
        co_return replied(co_await api->supportMessage(text));
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failed("message", failure);
}

QCoro::Task<QVariantMap> fix(std::shared_ptr<ApiClient> api, QString action, QString contact)
{
    const QString trimmed = contact.trimmed();
    // A contact of three spaces trims to nothing and becomes nullopt; " name " is sent as "name".
    const std::optional<QString> sent = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    std::exception_ptr failure;
    try {
        co_return replied(co_await api->supportFix(action, sent));
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failed("fix", failure);
}

} // namespace

QmlOperation SupportClient::runStatus()
{
    return status(m_api);
}

QmlOperation SupportClient::runMessage(const QString &text)
{
    return message(m_api, text);
}

QmlOperation SupportClient::runFix(const QString &action, const QString &contact)
{
    return fix(m_api, action, contact);
}

} // namespace qrion
