#pragma once

#include <QTest>

#include <gtest/gtest.h>

// Event-loop waits that report to GoogleTest (the QTRY_ macros report to
// the Qt Test runner, which is not running here).
#define WAIT_TRUE(condition) EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, 5000)) << #condition
#define WAIT_EQ(actual, expected)                                                  \
    do {                                                                           \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, 5000);          \
        EXPECT_EQ(actual, expected);                                               \
    } while (false)
