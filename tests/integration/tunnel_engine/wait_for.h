#pragma once

#include <QTest>

#include <gtest/gtest.h>

// Event-loop waits that report to GoogleTest (the QTRY_ macros report to
// the Qt Test runner, which is not running here). The limit only bounds a
// failure: a whole start through the stand-ins' tools takes several seconds
// on a busy two-core machine under the sanitizers.
#define WAIT_TRUE(condition) EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, 15000)) << #condition
#define WAIT_EQ(actual, expected)                                                  \
    do {                                                                           \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, 15000);         \
        EXPECT_EQ(actual, expected);                                               \
    } while (false)
