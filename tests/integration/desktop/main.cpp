#include "label_texts.h"
#include "problem_texts.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Listing the tests happens without a display as well.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The tray menu is a widget.
    QApplication app(argc, argv);
    // The tray's texts are compared as the application words them.
    qrion::installProblemTexts();
    qrion::installLabelTexts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
