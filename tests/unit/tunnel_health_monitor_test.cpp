#include "state/tunnel_health_monitor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace qrion;
using namespace std::chrono_literals;

namespace {

QCoro::Task<bool> answer(bool passed)
{
    co_return passed;
}

Timings quick()
{
    Timings t;
    t.healthPeriod = 10min;
    t.healthStall = 100ms;
    t.healthRetryPause = 10ms;
    t.healthFailures = 3;
    return t;
}

// A monitor over a scripted check: each check takes the next outcome, and
// passes once the script has run out. The larger probe answers `carries`.
struct Watch {
    explicit Watch(QList<bool> script, Timings timings = quick())
        : outcomes(std::move(script)),
          monitor([this] { return answer(outcomes.isEmpty() || outcomes.takeFirst()); },
                  [this] {
                      ++probes;
                      return answer(bulk.isEmpty() ? carries : bulk.takeFirst());
                  },
                  [](QCoro::Task<> task) { QCoro::connect(std::move(task), QCoreApplication::instance(), [] {}); },
                  timings)
    {}

    QList<bool> outcomes;
    // The larger probes' outcomes in turn; `carries` once they have run out.
    QList<bool> bulk;
    bool carries = true;
    int probes = 0;
    TunnelHealthMonitor monitor;
    QSignalSpy checks{&monitor, &TunnelHealthMonitor::checked};
    QSignalSpy failing{&monitor, &TunnelHealthMonitor::failing};
    QSignalSpy frozen{&monitor, &TunnelHealthMonitor::frozen};
};

} // namespace

TEST(TunnelHealthMonitor, FailingOnlyAfterEnoughFailuresInARow)
{
    struct Case {
        QList<bool> script;
        int checks;
        int failing;
    };
    const QList<Case> cases{
        {{true}, 1, 0},
        {{false, true}, 2, 0},
        {{false, false, true}, 3, 0},
        {{false, false, false}, 3, 1},
    };
    for (const Case &c : cases) {
        Watch watch(c.script);
        watch.monitor.start();
        watch.monitor.checkNow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return watch.checks.size() == c.checks; }, 2000)) << c.checks;
        QTest::qWait(50);
        EXPECT_EQ(watch.checks.size(), c.checks);
        EXPECT_EQ(watch.failing.size(), c.failing) << c.checks;
    }
}

TEST(TunnelHealthMonitor, ChecksOnlyWhileWatching)
{
    Watch watch({false, false, false});
    watch.monitor.checkNow();
    QTest::qWait(50);
    EXPECT_TRUE(watch.checks.isEmpty());

    // A stop in the middle of a run: the run reports nothing more.
    watch.monitor.start();
    watch.monitor.checkNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.checks.size() == 1; }, 2000));
    watch.monitor.stop();
    QTest::qWait(100);
    EXPECT_EQ(watch.checks.size(), 1);
    EXPECT_TRUE(watch.failing.isEmpty());
    EXPECT_FALSE(watch.monitor.watching());
}

TEST(TunnelHealthMonitor, PeriodicCheckWhileConnected)
{
    Timings timings = quick();
    timings.healthPeriod = 50ms;
    Watch watch({}, timings);
    watch.monitor.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.checks.size() >= 2; }, 2000));
}

TEST(TunnelHealthMonitor, TrafficOutWithoutAnswerCallsForACheck)
{
    struct Case {
        VpnStats sample;
        bool checks;
    };
    const QList<Case> cases{
        {VpnStats(1200, 0, "00:00:05"), true},
        {VpnStats(1200, 300, "00:00:05"), false},
        {VpnStats(0, 0, "00:00:05"), false},
    };
    for (const Case &c : cases) {
        Watch watch({});
        watch.monitor.start();
        for (int i = 0; i < 15; ++i) {
            watch.monitor.onStats(c.sample);
            QTest::qWait(20);
        }
        QTest::qWait(50);
        EXPECT_EQ(!watch.checks.isEmpty(), c.checks) << c.sample.upSpeed() << " " << c.sample.downSpeed();
    }
}

TEST(TunnelHealthMonitor, OnlyAStallCallsForTheLargerProbeAndItsFailureIsAFreeze)
{
    struct Case {
        QList<VpnStats> samples; // repeated for the length of the test
        bool carries;
        bool probed;
        bool frozen;
    };
    const VpnStats out(1200, 0, "00:00:05");
    const VpnStats quiet(0, 0, "00:00:05");
    const VpnStats slow(1200, 30, "00:00:05");
    const QList<Case> cases{
        // Bytes out and nothing back, steadily or in bursts with quiet between.
        {{out}, false, true, true},
        {{out, quiet, quiet}, false, true, true},
        {{out}, true, true, false},
        // A slow node: a little comes back each time.
        {{out, slow}, false, false, false},
        // Idle: nothing in flight.
        {{quiet}, false, false, false},
    };
    for (const Case &c : cases) {
        Watch watch({});
        watch.carries = c.carries;
        watch.monitor.start();
        for (int i = 0; i < 15; ++i) {
            watch.monitor.onStats(c.samples.at(i % c.samples.size()));
            QTest::qWait(20);
        }
        QTest::qWait(50);
        EXPECT_EQ(watch.probes > 0, c.probed) << c.samples.size() << " " << c.carries;
        EXPECT_EQ(!watch.frozen.isEmpty(), c.frozen) << c.samples.size() << " " << c.carries;
        EXPECT_TRUE(watch.failing.isEmpty());
    }
}

// A rate limit at the probe's host or a slow uplink fails one download: a
// freeze takes a second failed one, on a connection of its own.
TEST(TunnelHealthMonitor, AFreezeTakesTwoFailedLargerProbes)
{
    struct Case {
        QList<bool> bulk;
        int probes;
        bool frozen;
    };
    const QList<Case> cases{
        {{true}, 1, false},
        {{false, true}, 2, false},
        {{false, false}, 2, true},
    };
    const VpnStats out(1200, 0, "00:00:05");
    for (const Case &c : cases) {
        Watch watch({});
        watch.bulk = c.bulk;
        watch.monitor.start();
        for (int i = 0; i < 200 && watch.probes == 0; ++i) {
            watch.monitor.onStats(out);
            QTest::qWait(20);
        }
        QTest::qWait(100);
        EXPECT_EQ(watch.probes, c.probes) << c.bulk.size();
        EXPECT_EQ(!watch.frozen.isEmpty(), c.frozen) << c.bulk.size();
    }
}
