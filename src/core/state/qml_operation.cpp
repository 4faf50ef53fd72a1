#include "qml_operation.h"

#include <QLoggingCategory>

#include <exception>
#include <optional>
#include <vector>

namespace qrion {

namespace {
Q_LOGGING_CATEGORY(lcOperation, "qrion.operation")
} // namespace

struct QmlOperation::State {
    std::optional<QVariant> result;
    std::vector<std::function<void(const QVariant &)>> waiting;
};

namespace {

QCoro::Task<QVariant> nothingOf(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return QVariant();
}

} // namespace

QCoro::Task<> QmlOperation::settle(QCoro::Task<QVariant> task, std::shared_ptr<State> state)
{
    QVariant result;
    try {
        result = co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcOperation) << "operation failed:" << e.what();
        state->waiting.clear();
        co_return;
    }
    state->result = result;
    const auto waiting = std::exchange(state->waiting, {});
    for (const auto &done : waiting)
        done(result);
}

QmlOperation::QmlOperation(QCoro::Task<QVariant> &&task) : m_state(std::make_shared<State>())
{
    // The returned task is dropped on purpose: QCoro frees the coroutine at its end.
    settle(std::move(task), m_state);
}

QmlOperation::QmlOperation(QCoro::Task<> &&task) : QmlOperation(nothingOf(std::move(task))) {}

void QmlOperation::whenDone(std::function<void(const QVariant &)> done) const
{
    if (!m_state)
        return;
    if (m_state->result)
        done(*m_state->result);
    else
        m_state->waiting.push_back(std::move(done));
}

} // namespace qrion
