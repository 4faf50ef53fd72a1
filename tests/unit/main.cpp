#include "label_texts.h"
#include "problem_texts.h"
#include "text_catalogue.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Shown texts are compared as the application words them.
    qrion::installTextCatalogue();
    qrion::installProblemTexts();
    qrion::installLabelTexts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
