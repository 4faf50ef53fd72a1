#include "windows/stats_sampler.h"

#include "util/pause.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace qrion;
using namespace std::chrono_literals;

namespace {

// A sampler over scripted totals: each query takes `hold` and reads
// `totals`, counting how many run at once.
struct Sampling {
    QCoro::Task<std::optional<StatsSampler::Totals>> query()
    {
        ++calls;
        maxInFlight = std::max(maxInFlight, ++inFlight);
        co_await pauseFor(hold);
        --inFlight;
        co_return totals;
    }

    std::chrono::milliseconds hold{0};
    StatsSampler::Totals totals{0, 0};
    int calls = 0;
    int inFlight = 0;
    int maxInFlight = 0;
    StatsSampler sampler{[this] { return query(); }};
    QList<VpnStats> events;
    QMetaObject::Connection listening =
        QObject::connect(&sampler, &StatsSampler::sampled, &sampler, [this](const VpnStats &s) { events << s; });
};

} // namespace

TEST(StatsSampler, ASlowQuerySkipsTicksInsteadOfPilingUp)
{
    Sampling s;
    s.hold = 60ms;
    s.sampler.start(10ms);
    QTest::qWait(300);
    s.sampler.stop();
    EXPECT_EQ(s.maxInFlight, 1);
    // One query per hold at most, far fewer than the 30 ticks.
    EXPECT_GE(s.calls, 2);
    EXPECT_LE(s.calls, 6);
}

TEST(StatsSampler, NoQueryWhilePausedAndResumingSamplesAtOnceWithFreshSpeeds)
{
    Sampling s;
    s.sampler.start(20ms);
    s.totals = {1000, 5000};
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.events.size() >= 2; }, 3000));
    s.sampler.setPeriod(std::nullopt);
    QTest::qWait(10);
    const int callsAtPause = s.calls;
    const qsizetype eventsAtPause = s.events.size();
    s.totals = {900'000'000, 900'000'000};
    QTest::qWait(150);
    EXPECT_EQ(s.calls, callsAtPause);
    EXPECT_EQ(s.events.size(), eventsAtPause);

    // Long period: only the resume itself can sample this soon.
    s.sampler.setPeriod(1h);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.events.size() > eventsAtPause; }, 3000));
    // The totals grew by 900 MB during the pause: no speed is made of that.
    EXPECT_EQ(s.events.last().upSpeed(), 0);
    EXPECT_EQ(s.events.last().downSpeed(), 0);
    // The connected time ran on through the pause.
    EXPECT_EQ(s.events.last().duration(), QStringLiteral("00:00:00"));
    s.sampler.stop();
    EXPECT_EQ(s.events.last(), VpnStats::zero());
}

TEST(StatsSampler, NothingUntilAPeriodIsGivenAndNothingAfterTheStop)
{
    Sampling s;
    s.sampler.start(std::nullopt);
    QTest::qWait(50);
    EXPECT_EQ(s.calls, 0);

    s.hold = 100ms;
    s.sampler.setPeriod(10ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.inFlight == 1; }, 3000));
    // The answer in flight belongs to a stopped run: the zero stays last.
    s.sampler.stop();
    QTest::qWait(150);
    ASSERT_EQ(s.events.size(), 1);
    EXPECT_EQ(s.events.last(), VpnStats::zero());
}
