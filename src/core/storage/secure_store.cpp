/*
 * Maps typed settings onto a storage that knows only text under string keys. Getters turn stored
 * text into a value and savers write the form the getters expect: flags as "1" or "0", lists
 * joined with newlines, times as decimal milliseconds. Nothing is cached or caught here, so a
 * storage exception reaches the awaiting caller. Calls that touch several keys do so one after
 * another, and a failure midway leaves the earlier steps done.
 */
#include "storage/secure_store.h"

#include <QRandomGenerator>

namespace qrion {
namespace {

// Must stay in step with `flag`, which takes exactly "1" as true.
QString boolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

SecureStore::SecureStore(std::shared_ptr<SecureStorage> storage) : m_storage(std::move(storage)) {}

QCoro::Task<std::optional<QString>> SecureStore::subUrl()
{
    co_return co_await m_storage->read(key(kSubscriptionUrl));
}

QCoro::Task<bool> SecureStore::hasSubscription()
{
    // A missing URL and a stored empty one both count as no subscription, whereas `subUrl` hands
    // the empty text back as it is.
    const auto url = co_await m_storage->read(key(kSubscriptionUrl));
    co_return url && !url->isEmpty();
}

QCoro::Task<std::optional<QString>> SecureStore::selectedUri()
{
    co_return co_await m_storage->read(key(kSelectedUri));
}

QCoro::Task<SecureStore::SubCache> SecureStore::subCache()
{
    SubCache cache;
    cache.uris = co_await lines(key(kCachedLinks));
    const auto expiry = co_await m_storage->read(key(kCachedExpiry));
    if (expiry) {
        // `ok` turns false for text that is not a number, including the empty text `saveSubCache`
        // writes for no expiry; the expiry then stays unset.
        bool ok = false;
        const qint64 millis = expiry->toLongLong(&ok);
        if (ok)
            cache.expiry = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
    }
    co_return cache;
}

QCoro::Task<QString> SecureStore::deviceKey()
{
    // An empty stored key is treated like a missing one and replaced.
    const auto stored = co_await m_storage->read(key(kDeviceKey));
    if (stored && !stored->isEmpty())
        co_return *stored;
    QString fresh;
    fresh.reserve(32);
    auto *random = QRandomGenerator::system();
    // Sixteen random bytes become 32 lower-case hex digits. The width of 2 with "0" as fill keeps
    // each byte at two digits, so 10 gives "0a" and not "a".
    for (int i = 0; i < 16; ++i)
        fresh += QStringLiteral("%1").arg(random->bounded(256), 2, 16, QLatin1Char('0'));
    // Written before it is returned, so a failed write throws instead of handing out a key that
    // the next call would not find.
    co_await m_storage->write(key(kDeviceKey), fresh);
    co_return fresh;
}

QCoro::Task<QStringList> SecureStore::customDomains()
{
    co_return co_await lines(key(kCustomDomains));
}

QCoro::Task<bool> SecureStore::ruDomainRouting()
{
    co_return co_await flag(key(kRuDomainRouting), true);
}

QCoro::Task<bool> SecureStore::autoFailover()
{
    co_return co_await flag(key(kAutoFailover), true);
}

QCoro::Task<bool> SecureStore::autoConnectOnLaunch()
{
    co_return co_await flag(key(kAutoConnect), false);
}

QCoro::Task<bool> SecureStore::onboardingSeen()
{
    co_return co_await flag(key(kOnboardingSeen), false);
}

QCoro::Task<bool> SecureStore::killSwitch()
{
    co_return co_await flag(key(kKillSwitch), false);
}

QCoro::Task<> SecureStore::saveAccountToken(QString token)
{
    co_await m_storage->write(key(kAccountToken), token);
}

QCoro::Task<> SecureStore::saveSubUrl(QString url)
{
    co_await m_storage->write(key(kSubscriptionUrl), url);
}

QCoro::Task<> SecureStore::saveSelectedUri(QString uri)
{
    co_await m_storage->write(key(kSelectedUri), uri);
}

QCoro::Task<> SecureStore::saveSubCache(QStringList uris, std::optional<QDateTime> expiry)
{
    // The newline is the separator, so an entry that contained one would read back as two.
    co_await m_storage->write(key(kCachedLinks), uris.join(QLatin1Char('\n')));
    // Bound to a local: GCC 12 destroys a ?: temporary inside co_await twice.
    const QString millis = expiry ? QString::number(expiry->toMSecsSinceEpoch()) : QString();
    // Writing empty text for no expiry overwrites the value of an earlier save, which would
    // otherwise be paired with the new links.
    co_await m_storage->write(key(kCachedExpiry), millis);
}

QCoro::Task<> SecureStore::markOnboardingSeen()
{
    co_await m_storage->write(key(kOnboardingSeen), QStringLiteral("1"));
}

QCoro::Task<> SecureStore::setAutoFailover(bool value)
{
    co_await m_storage->write(key(kAutoFailover), boolText(value));
}

QCoro::Task<> SecureStore::setKillSwitch(bool value)
{
    co_await m_storage->write(key(kKillSwitch), boolText(value));
}

QCoro::Task<> SecureStore::setAutoConnectOnLaunch(bool value)
{
    co_await m_storage->write(key(kAutoConnect), boolText(value));
}

QCoro::Task<> SecureStore::setRuDomainRouting(bool value)
{
    co_await m_storage->write(key(kRuDomainRouting), boolText(value));
}

QCoro::Task<> SecureStore::clearSubCache()
{
    co_await m_storage->remove(key(kCachedLinks));
    co_await m_storage->remove(key(kCachedExpiry));
}

QCoro::Task<> SecureStore::clearSubscription()
{
    co_await m_storage->remove(key(kSubscriptionUrl));
    co_await clearSubCache();
}

// Removes the account, subscription and selection data only. The device key, the flags, the custom
// domains and the bypass list stay stored.
QCoro::Task<> SecureStore::clearAll()
{
    co_await m_storage->remove(key(kAccountToken));
    co_await m_storage->remove(key(kSubscriptionUrl));
    co_await m_storage->remove(key(kSelectedUri));
    co_await clearSubCache();
}

QCoro::Task<bool> SecureStore::flag(QString name, bool whenAbsent)
{
    const auto value = co_await m_storage->read(name);
    if (!value)
        co_return whenAbsent;
    // Text other than "1" reads as false, even for a flag whose default is true; the default
    // applies only to a missing key.
    co_return *value == QStringLiteral("1");
}

QCoro::Task<QStringList> SecureStore::lines(QString name)
{
    const auto value = co_await m_storage->read(name);
    if (!value || value->isEmpty())
        co_return QStringList();
    co_return value->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace qrion
