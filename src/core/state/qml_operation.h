#pragma once

#include "state/problem.h"

#include <QMetaType>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <type_traits>

namespace qrion {

// An operation QML started, as QML holds it. It has no callable member on
// purpose: its result, or what went wrong, reaches a page only through
// `Pending.then()`, which drops the page's functions when the page (and with
// it its engine) goes before the end. The operation itself always runs to
// its end.
class QmlOperation {
    Q_GADGET
public:
    // One that never finishes, for a request that had nothing to do.
    QmlOperation() = default;
    QmlOperation(QCoro::Task<QVariant> &&task);
    QmlOperation(QCoro::Task<> &&task);
    template <typename T>
        requires(!std::is_void_v<T> && !std::is_same_v<T, QVariant>)
    QmlOperation(QCoro::Task<T> &&task) : QmlOperation(asVariant(std::move(task)))
    {
    }

    // Calls done with the result once the operation has ended, or failed
    // with the problem when it failed (at once when it already has); neither
    // when it never ends.
    void whenDone(std::function<void(const QVariant &)> done, std::function<void(const Problem &)> failed) const;

private:
    struct State;

    // Owns the task until it ends, holding the shared state rather than the
    // operation, which QML may drop at any time.
    static QCoro::Task<> settle(QCoro::Task<QVariant> task, std::shared_ptr<State> state);

    template <typename T>
    static QCoro::Task<QVariant> asVariant(QCoro::Task<T> task)
    {
        co_return QVariant::fromValue(co_await std::move(task));
    }

    std::shared_ptr<State> m_state;
};

} // namespace qrion

Q_DECLARE_METATYPE(qrion::QmlOperation)
