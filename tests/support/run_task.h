#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>

namespace qrion::testing {

namespace detail {

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &failure,
                     bool &done, QEventLoop &loop)
{
    try {
        result.emplace(co_await task);
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr &failure, bool &done, QEventLoop &loop)
{
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

// Runs a coroutine to its end on a nested event loop and passes its result
// or its exception on. A hard limit turns a hang into a clear failure.
template <typename T>
T runTask(QCoro::Task<T> &&task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    QEventLoop loop;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { qFatal("coroutine exceeded its test time limit"); });
    watchdog.start(limit);
    bool done = false;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        detail::settle(std::move(task), failure, done, loop);
        if (!done)
            loop.exec();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        detail::settle(std::move(task), result, failure, done, loop);
        if (!done)
            loop.exec();
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

} // namespace qrion::testing
