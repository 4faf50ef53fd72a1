#include "storage/memory_storage.h"
#include "run_task.h"
#include "storage/secure_store.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace qrion;
using qrion::testing::runTask;

namespace {

struct FlagCase {
    const char *name;
    const char *key;
    std::optional<QString> stored;
    bool expected;
};

bool readFlag(SecureStore &store, const QString &key)
{
    if (key == "auto_failover")
        return runTask(store.autoFailover());
    if (key == "ru_domain_routing")
        return runTask(store.ruDomainRouting());
    if (key == "auto_connect")
        return runTask(store.autoConnectOnLaunch());
    if (key == "onboarding_seen")
        return runTask(store.onboardingSeen());
    return runTask(store.killSwitch());
}

class SecureStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
    SecureStore store{storage};
};

} // namespace

TEST_F(SecureStoreTest, BooleanKeysAreReadStrictly)
{
    const std::vector<FlagCase> cases = {
        {"auto_failover absent", "auto_failover", std::nullopt, true},
        {"auto_failover empty", "auto_failover", QString(""), false},
        {"auto_failover 1", "auto_failover", QString("1"), true},
        {"auto_failover true", "auto_failover", QString("true"), false},
        {"ru_domain_routing absent", "ru_domain_routing", std::nullopt, true},
        {"ru_domain_routing empty", "ru_domain_routing", QString(""), false},
        {"ru_domain_routing 0", "ru_domain_routing", QString("0"), false},
        {"auto_connect absent", "auto_connect", std::nullopt, false},
        {"auto_connect 1", "auto_connect", QString("1"), true},
        {"auto_connect 1 with space", "auto_connect", QString("1 "), false},
        {"onboarding_seen absent", "onboarding_seen", std::nullopt, false},
        {"onboarding_seen 1", "onboarding_seen", QString("1"), true},
        {"kill_switch absent", "kill_switch", std::nullopt, false},
        {"kill_switch yes", "kill_switch", QString("yes"), false},
    };
    for (const FlagCase &c : cases) {
        storage->values.clear();
        if (c.stored)
            storage->values.insert(c.key, *c.stored);
        EXPECT_EQ(readFlag(store, c.key), c.expected) << c.name;
    }
}

TEST_F(SecureStoreTest, WritersStoreOneOrZero)
{
    runTask(store.setAutoFailover(false));
    runTask(store.setKillSwitch(true));
    runTask(store.setAutoConnectOnLaunch(false));
    runTask(store.setRuDomainRouting(true));
    runTask(store.markOnboardingSeen());
    EXPECT_EQ(storage->values.value("auto_failover"), "0");
    EXPECT_EQ(storage->values.value("kill_switch"), "1");
    EXPECT_EQ(storage->values.value("auto_connect"), "0");
    EXPECT_EQ(storage->values.value("ru_domain_routing"), "1");
    EXPECT_EQ(storage->values.value("onboarding_seen"), "1");
}

TEST_F(SecureStoreTest, LineListsDropEmptyEntriesWithoutTrimming)
{
    storage->values.insert("cached_links", "vless://a\n\nss://b\n");
    storage->values.insert("custom_domains", "\ndomain:x.ru\n domain:y.ru\n\n");
    EXPECT_EQ(runTask(store.subCache()).uris, QStringList({"vless://a", "ss://b"}));
    EXPECT_EQ(runTask(store.customDomains()), QStringList({"domain:x.ru", " domain:y.ru"}));

    storage->values.insert("cached_links", "");
    EXPECT_TRUE(runTask(store.subCache()).uris.isEmpty());
    storage->values.remove("custom_domains");
    EXPECT_TRUE(runTask(store.customDomains()).isEmpty());
}

TEST_F(SecureStoreTest, CachedExpiryEncoding)
{
    struct Case {
        std::optional<QString> stored;
        std::optional<qint64> millis;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {QString(""), std::nullopt},
        {QString("abc"), std::nullopt},
        {QString("12.5"), std::nullopt},
        {QString("0"), 0},
        {QString("1767225600000"), 1767225600000},
    };
    for (const Case &c : cases) {
        storage->values.remove("cached_expiry");
        if (c.stored)
            storage->values.insert("cached_expiry", *c.stored);
        const auto expiry = runTask(store.subCache()).expiry;
        ASSERT_EQ(expiry.has_value(), c.millis.has_value()) << c.stored.value_or("<absent>").toStdString();
        if (expiry) {
            EXPECT_EQ(expiry->toMSecsSinceEpoch(), *c.millis);
        }
    }

    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC);
    runTask(store.saveSubCache({"vless://a", "ss://b"}, when));
    EXPECT_EQ(storage->values.value("cached_links"), "vless://a\nss://b");
    EXPECT_EQ(storage->values.value("cached_expiry"), "1767225600123");
    runTask(store.saveSubCache({}, std::nullopt));
    EXPECT_EQ(storage->values.value("cached_links"), "");
    EXPECT_EQ(storage->values.value("cached_expiry"), "");
}

TEST_F(SecureStoreTest, SubscriptionUrlPresenceVersusEmptiness)
{
    EXPECT_FALSE(runTask(store.hasSubscription()));
    EXPECT_FALSE(runTask(store.subUrl()).has_value());
    storage->values.insert("subscription_url", "");
    EXPECT_FALSE(runTask(store.hasSubscription()));
    EXPECT_EQ(runTask(store.subUrl()), QString(""));
    runTask(store.saveSubUrl("https://sub.example/sub/abc"));
    EXPECT_TRUE(runTask(store.hasSubscription()));
}

TEST_F(SecureStoreTest, DeviceKeyIsStableRandomHexAndSurvivesClearAll)
{
    const QString first = runTask(store.deviceKey());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(runTask(store.deviceKey()), first);
    EXPECT_EQ(runTask(SecureStore(storage).deviceKey()), first) << "another instance sees the same key";

    SecureStore other(std::make_shared<MemoryStorage>());
    EXPECT_NE(runTask(other.deviceKey()), first);

    storage->values.insert("device_key", "");
    const QString replaced = runTask(store.deviceKey());
    EXPECT_NE(replaced, "");
    EXPECT_EQ(storage->values.value("device_key"), replaced);
}

TEST_F(SecureStoreTest, ClearAllKeepsDeviceKeyConsentAndSwitches)
{
    const QHash<QString, QString> kept = {
        {"device_key", "00112233445566778899aabbccddeeff"},
        {"onboarding_seen", "1"},
        {"auto_failover", "0"},
        {"kill_switch", "1"},
        {"auto_connect", "1"},
        {"ru_domain_routing", "0"},
        {"custom_domains", "domain:x.ru"},
        {"bypass_apps", "a,b"},
    };
    storage->values = kept;
    storage->values.insert("account_token", "t");
    storage->values.insert("subscription_url", "u");
    storage->values.insert("selected_uri", "vless://x");
    storage->values.insert("cached_links", "vless://x");
    storage->values.insert("cached_expiry", "1");

    runTask(store.clearAll());
    EXPECT_EQ(storage->values, kept);

    storage->values.insert("subscription_url", "u");
    storage->values.insert("cached_links", "vless://x");
    storage->values.insert("selected_uri", "vless://x");
    runTask(store.clearSubscription());
    EXPECT_FALSE(storage->values.contains("subscription_url"));
    EXPECT_FALSE(storage->values.contains("cached_links"));
    EXPECT_TRUE(storage->values.contains("selected_uri"));
}

TEST_F(SecureStoreTest, StorageFailuresReachTheCaller)
{
    storage->failWith = StorageError(StorageError::Kind::unopenable, "disk unavailable", "disk unavailable");
    EXPECT_THROW(runTask(store.autoFailover()), StorageError);
    EXPECT_THROW(runTask(store.saveAccountToken("t")), StorageError);
}
