#include "run_task.h"
#include "windows/process_wait.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>

using namespace qrion;
using namespace std::chrono_literals;
using qrion::testing::runTask;

namespace {

// A real process that sleeps for `seconds`.
std::unique_ptr<QProcess> sleeper(const QString &seconds)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("sleep"), {seconds});
    return process;
}

} // namespace

TEST(ProcessWait, StartedOnlyForAProgramThatRuns)
{
    const auto running = sleeper("5");
    EXPECT_TRUE(runTask(ProcessWait::started(running.get(), 5s)));
    EXPECT_TRUE(runTask(ProcessWait::started(running.get(), 5s))) << "already running";
    running->kill();
    running->waitForFinished();

    QProcess missing;
    missing.start(QStringLiteral("/nonexistent/program"));
    EXPECT_FALSE(runTask(ProcessWait::started(&missing, 5s)));
}

TEST(ProcessWait, FinishedWithinTheLimitOrNot)
{
    struct Case {
        const char *name;
        QString seconds;
        std::chrono::milliseconds limit;
        bool finished;
    };
    const std::vector<Case> cases = {
        {"ends in time", "0.05", 5s, true},
        {"outlives the limit", "5", 100ms, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto process = sleeper(c.seconds);
        ASSERT_TRUE(process->waitForStarted());
        EXPECT_EQ(runTask(ProcessWait::finished(process.get(), c.limit)), c.finished);
        EXPECT_EQ(process->state() == QProcess::NotRunning, c.finished);
        process->kill();
        process->waitForFinished();
        EXPECT_TRUE(runTask(ProcessWait::finished(process.get(), 0ms))) << "a process not running has ended";
    }
}

// The process ends around and after the limit of a wait that gave up on it,
// while it lives on: nothing of the ended wait may run then (the sanitizers
// catch a handler that touches the wait's freed frame).
TEST(ProcessWait, AnEndAfterAWaitGaveUpReachesNothing)
{
    for (const auto limit : {30ms, 50ms, 70ms}) {
        const auto process = sleeper("0.05");
        ASSERT_TRUE(process->waitForStarted());
        QSignalSpy ended(process.get(), &QProcess::finished);
        runTask(ProcessWait::finished(process.get(), limit));
        EXPECT_TRUE(ended.count() > 0 || ended.wait(5000));
        QCoreApplication::processEvents();
    }
}
