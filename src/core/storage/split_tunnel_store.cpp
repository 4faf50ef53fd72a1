/*
 * Reads the bypass list through the raw storage, as `SecureStore` has no typed getter for it. Only
 * a missing key brings in the configured defaults. The result is a set, so duplicates merge and
 * the stored order is lost.
 */
#include "storage/split_tunnel_store.h"

#include "config/app_config.h"

namespace qrion {

SplitTunnelStore::SplitTunnelStore(SecureStore store) : m_store(std::move(store)) {}

QSet<QString> SplitTunnelStore::defaultBypass()
{
    const QStringList packages = AppConfig::instance().defaultBypassApps;
    return QSet<QString>(packages.cbegin(), packages.cend());
}

QCoro::Task<QSet<QString>> SplitTunnelStore::bypassPackages()
{
    const std::optional<QString> stored = co_await m_store.storage().read(QString::fromLatin1(SecureStore::kBypassApps));
    if (!stored)
        co_return defaultBypass();
    // Pieces are not trimmed, so "a, b" gives "a" and " b".
    const QStringList pieces = stored->split(QLatin1Char(','), Qt::SkipEmptyParts);
    co_return QSet<QString>(pieces.cbegin(), pieces.cend());
}

} // namespace qrion
