/*
 * Declares the typed layer over the shared key-value storage, along with the key names it uses.
 * Every accessor is a coroutine to be awaited, and its result reflects the storage at the time of
 * the read. Copies of a store are cheap and point to the same storage.
 */
#pragma once

#include "storage/secure_storage.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>

namespace qrion {

// Typed access to the persistent settings and caches. Holds no state of its
// own: every instance reads and writes the one shared storage.
class SecureStore {
public:
    // The result of reading two separate keys. No expiry means that none was saved or that its
    // text was not a number; the links are still returned.
    struct SubCache {
        std::optional<QDateTime> expiry;
        QStringList uris;
    };

    // Storage keys. Some callers read "account_token" directly.
    static constexpr auto kAccountToken = "account_token";
    static constexpr auto kSubscriptionUrl = "subscription_url";
    static constexpr auto kSelectedUri = "selected_uri";
    static constexpr auto kCachedLinks = "cached_links";
    static constexpr auto kCachedExpiry = "cached_expiry";
    static constexpr auto kDeviceKey = "device_key";
    static constexpr auto kOnboardingSeen = "onboarding_seen";
    static constexpr auto kAutoFailover = "auto_failover";
    static constexpr auto kKillSwitch = "kill_switch";
    static constexpr auto kAutoConnect = "auto_connect";
    static constexpr auto kRuDomainRouting = "ru_domain_routing";
    static constexpr auto kCustomDomains = "custom_domains";
    static constexpr auto kBypassApps = "bypass_apps";

    // The default argument is evaluated at each construction, so a store made before
    // `SecureStorage::setShared` keeps the old storage while later ones get the new. The pointer
    // must not be null, since the calls dereference it unchecked.
    explicit SecureStore(std::shared_ptr<SecureStorage> storage = SecureStorage::shared());

    // Gives raw access for keys without a typed getter. The reference stays valid at least as long
    // as this store, which shares ownership.
    SecureStorage &storage() const { return *m_storage; }

    QCoro::Task<std::optional<QString>> subUrl();
    QCoro::Task<bool> hasSubscription();
    QCoro::Task<std::optional<QString>> selectedUri();
    QCoro::Task<SubCache> subCache();
    QCoro::Task<QString> deviceKey();
    QCoro::Task<QStringList> customDomains();
    QCoro::Task<bool> ruDomainRouting();
    QCoro::Task<bool> autoFailover();
    QCoro::Task<bool> autoConnectOnLaunch();
    QCoro::Task<bool> onboardingSeen();
    QCoro::Task<bool> killSwitch();

    // Arguments are taken by value so the coroutine owns them while it is suspended; a reference
    // could outlive the caller's object.
    QCoro::Task<> saveAccountToken(QString token);
    QCoro::Task<> saveSubUrl(QString url);
    QCoro::Task<> saveSelectedUri(QString uri);
    QCoro::Task<> saveSubCache(QStringList uris, std::optional<QDateTime> expiry);
    QCoro::Task<> markOnboardingSeen();
    QCoro::Task<> setAutoFailover(bool value);
    QCoro::Task<> setKillSwitch(bool value);
    QCoro::Task<> setAutoConnectOnLaunch(bool value);
    QCoro::Task<> setRuDomainRouting(bool value);
    QCoro::Task<> clearSubscription();
    QCoro::Task<> clearAll();

private:
    QCoro::Task<> clearSubCache();
    QCoro::Task<bool> flag(QString key, bool whenAbsent);
    QCoro::Task<QStringList> lines(QString key);

    std::shared_ptr<SecureStorage> m_storage;
};

} // namespace qrion
