/*
 * Exercises the split-tunnel bypass list over an in-memory storage, and the shared legal texts.
 * The bypass tests put raw strings straight into the storage's map and read them back through the
 * store, which pins the parsing. The legal-text test drives one shared instance through updates
 * that build on each other, so their order matters.
 */
#include "config/app_config.h"
#include "storage/memory_storage.h"
#include "qt_test_printers.h"
#include "run_task.h"
#include "backend/legal_texts.h"
#include "storage/split_tunnel_store.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qrion;
using qrion::testing::runTask;

TEST(SplitTunnelStoreTest, ReadsTheStoredListOrTheDefaultSet)
{
    auto storage = std::make_shared<MemoryStorage>();
    SplitTunnelStore store{SecureStore(storage)};
    // With nothing stored the default set comes back, whereas a stored empty string, the first row
    // below, gives an empty set.
    EXPECT_EQ(runTask(store.bypassPackages()), SplitTunnelStore::defaultBypass());

    const struct {
        QString stored;
        QSet<QString> expected;
    } cases[] = {
        {"", {}},
        {"a.b,,c.d,", {"a.b", "c.d"}},
        {"a.b, c.d,a.b", {"a.b", " c.d"}},
    };
    // The store reads the same map, so each insert decides the next read. In the last row the
    // duplicate "a.b" merges, but the space before "c.d" stays.
    for (const auto &c : cases) {
        storage->values.insert("bypass_apps", c.stored);
        EXPECT_EQ(runTask(store.bypassPackages()), c.expected) << c.stored.toStdString();
    }
}

TEST(SplitTunnelStoreTest, DefaultSetHoldsFortyTwoPackageIdentifiers)
{
    const QStringList packages = AppConfig::defaults().defaultBypassApps;
    EXPECT_EQ(packages.size(), 42);
    // An equal count after conversion to a set shows that no identifier is repeated.
    EXPECT_EQ(QSet<QString>(packages.cbegin(), packages.cend()).size(), 42);
    const QRegularExpression dotted(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+$"));
    for (const QString &package : packages)
        EXPECT_TRUE(dotted.match(package).hasMatch()) << package.toStdString();
    EXPECT_TRUE(packages.contains("ru.sberbankmobile"));
}

TEST(LegalTextsTest, KeepsCurrentTextsForBlankOnesAndNotifiesOnlyOnChange)
{
    LegalTexts &texts = LegalTexts::instance();
    const LegalTexts::Value before = texts.current();
    QSignalSpy changed(&texts, &LegalTexts::changed);
    EXPECT_TRUE(before.key.startsWith("Сервис НЕ является средством обхода блокировок"));

    texts.update(std::nullopt, QStringLiteral(" Коротко "), std::nullopt);
    EXPECT_EQ(texts.purposeShort(), "Коротко");
    EXPECT_EQ(texts.key(), before.key);
    EXPECT_EQ(texts.rest(), before.rest);
    EXPECT_EQ(changed.count(), 1);

    // Blank and null texts keep the current ones and the short purpose is unchanged, so no second
    // signal is due.
    texts.update(QStringLiteral("   "), QStringLiteral("Коротко"), QString());
    EXPECT_EQ(texts.key(), before.key);
    EXPECT_EQ(changed.count(), 1);

    // Puts the shared instance back for later tests in the same process.
    texts.update(before.key, before.purposeShort, before.rest);
    EXPECT_EQ(texts.current(), LegalTexts::builtIn());
    EXPECT_EQ(changed.count(), 2);
}
