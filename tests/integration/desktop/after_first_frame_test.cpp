#include "after_first_frame.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

using namespace qrion;
using namespace std::chrono_literals;

namespace {

// A real Quick window drawn by the software renderer, and the steps that
// wait for its first frame.
class FirstFrame : public ::testing::Test {
protected:
    FirstFrame() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    std::vector<AfterFirstFrame::Step> steps()
    {
        return {[this] { ran << QStringLiteral("first"); }, [this] { ran << QStringLiteral("second"); }};
    }

    QStringList ran;
};

} // namespace

TEST_F(FirstFrame, StepsRunOnceInOrderOnlyAfterTheFirstFrameIsSwapped)
{
    QQuickWindow window;
    window.resize(200, 200);
    qsizetype ranAtFirstFrame = -1;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            if (ranAtFirstFrame < 0)
                ranAtFirstFrame = ran.size();
        },
        Qt::DirectConnection);
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    const AfterFirstFrame gate(window, steps(), 10min);

    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_FALSE(gate.ran());

    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), 2, 10'000);
    EXPECT_EQ(ranAtFirstFrame, 0);
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
    EXPECT_TRUE(gate.ran());

    // Later frames run nothing again.
    const qsizetype drawn = frames.size();
    window.update();
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() > drawn, 10'000);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 2);
}

TEST_F(FirstFrame, AWindowHiddenBeforeItsFirstFrameDoesNotHoldThemBack)
{
    QQuickWindow window;
    window.resize(200, 200);
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    const AfterFirstFrame gate(window, steps(), 10min);

    window.show();
    window.hide();
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), 2, 10'000);
    EXPECT_EQ(frames.size(), 0);
}

TEST_F(FirstFrame, AWindowThatNeverDrawsHoldsThemBackOnlyUntilTheBound)
{
    QQuickWindow window;
    const AfterFirstFrame gate(window, steps(), 50ms);

    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), 2, 10'000);
    EXPECT_FALSE(window.isVisible());
}
