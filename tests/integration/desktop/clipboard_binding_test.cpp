#include "clipboard_binding.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace qrion;

// The access code copied within its minute leaves the clipboard when the
// client goes (the clipboard keeps it otherwise); anything copied since
// stays.
TEST(ClipboardBinding, TheAccessCodeLeavesTheClipboardWithTheClient)
{
    struct Case {
        const char *name;
        const char *copiedAfter;
        const char *left;
    };
    const Case cases[] = {{"code still there", nullptr, ""},
                          {"something else copied since", "other text", "other text"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bridge = std::make_unique<ClipboardBinding>();
        bridge->setSecretText(QStringLiteral("ZX81-4410-ACCESS"));
        ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ZX81-4410-ACCESS"));
        if (c.copiedAfter)
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.copiedAfter));
        bridge.reset();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.left));
    }
}
