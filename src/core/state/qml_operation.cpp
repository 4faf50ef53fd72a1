/*
 * Runs a coroutine to its end and hands its outcome to the callbacks registered through
 * whenDone(). The operation and the running coroutine share one state: callbacks that come early
 * queue there, and later ones are answered straight from the stored outcome.
 */
#include "qml_operation.h"

#include <optional>
#include <vector>

namespace qrion {

struct QmlOperation::State {
    struct Waiting {
        std::function<void(const QVariant &)> done;
        std::function<void(const Problem &)> failed;
    };
    // Both stay empty while the task runs, and one of them is set when it ends.
    std::optional<QVariant> result;
    std::optional<Problem> failure;
    std::vector<Waiting> waiting;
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
    try {
        state->result = co_await std::move(task);
    } catch (...) {
        state->failure = QRION_PROBLEM(requestFailed, std::current_exception());
    }
    // The outcome is stored and the queue emptied first, so a callback that calls whenDone() again
    // is answered at once and does not alter the list being walked.
    const auto waiting = std::exchange(state->waiting, {});
    for (const State::Waiting &w : waiting) {
        if (state->result)
            w.done(*state->result);
        else
            w.failed(*state->failure);
    }
}

QmlOperation::QmlOperation(QCoro::Task<QVariant> &&task) : m_state(std::make_shared<State>())
{
    // The returned task is dropped on purpose: QCoro frees the coroutine at its end.
    settle(std::move(task), m_state);
}

QmlOperation::QmlOperation(QCoro::Task<> &&task) : QmlOperation(nothingOf(std::move(task))) {}

void QmlOperation::whenDone(std::function<void(const QVariant &)> done,
                            std::function<void(const Problem &)> failed) const
{
    if (!m_state)
        return;
    if (m_state->result)
        done(*m_state->result);
    else if (m_state->failure)
        failed(*m_state->failure);
    else
        m_state->waiting.push_back({std::move(done), std::move(failed)});
}

} // namespace qrion
