#include "util/jitter.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace qrion;
using namespace std::chrono_literals;

TEST(Jitter, StaysWithinTheSpreadAndVaries)
{
    struct Case {
        std::chrono::milliseconds duration;
        int percent;
    };
    const QList<Case> cases{{30'000ms, 30}, {5'000ms, 20}, {60'000ms, 20}};
    for (const Case &c : cases) {
        const qint64 spread = c.duration.count() * c.percent / 100;
        QSet<qint64> seen;
        for (int i = 0; i < 200; ++i) {
            const qint64 value = jittered(c.duration, c.percent).count();
            EXPECT_GE(value, c.duration.count() - spread);
            EXPECT_LE(value, c.duration.count() + spread);
            seen.insert(value);
        }
        EXPECT_GT(seen.size(), 50) << c.duration.count();
    }
    // Nothing to spread: the duration as it is.
    EXPECT_EQ(jittered(2ms, 20), 2ms);
}
