#include "run_task.h"
#include "util/signal_latch.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace qrion;
using namespace std::chrono_literals;
using qrion::testing::runTask;

namespace {

QCoro::Task<qint64> timedWait(std::chrono::milliseconds limit)
{
    SignalLatch latch;
    QElapsedTimer clock;
    clock.start();
    const bool released = co_await latch.wait(limit);
    EXPECT_FALSE(released);
    co_return clock.elapsed();
}

} // namespace

// Connect, handshake, read and probe limits all wait on the latch: none may
// end early, which a coarse timer (up to 5 % early) would allow.
TEST(SignalLatch, LimitNeverEndsEarly)
{
    for (const auto limit : {61ms, 113ms, 167ms, 229ms, 311ms}) {
        const qint64 elapsed = runTask(timedWait(limit));
        EXPECT_GE(elapsed, limit.count()) << "limit " << limit.count() << " ms";
    }
}

TEST(SignalLatch, ReleaseBeforeTheWaitIsKept)
{
    SignalLatch latch;
    latch.release();
    EXPECT_TRUE(runTask(latch.wait(10s), 1s));
}
