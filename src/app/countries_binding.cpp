#include "countries_binding.h"

#include "subscription/countries.h"
#include "state/location_latency.h"

#include <QVariantMap>

#include <chrono>

namespace qrion {

QList<VlessLink> CountriesBinding::nodesOf(const QVariantList &values)
{
    QList<VlessLink> nodes;
    nodes.reserve(values.size());
    for (const QVariant &value : values) {
        if (value.canConvert<VlessLink>())
            nodes.append(value.value<VlessLink>());
    }
    return nodes;
}

QList<ProbeResult> CountriesBinding::resultsOf(const QVariantList &values)
{
    QList<ProbeResult> results;
    results.reserve(values.size());
    for (const QVariant &value : values) {
        const QVariantMap map = value.toMap();
        const QVariant link = map.value(QStringLiteral("link"));
        if (!link.canConvert<VlessLink>())
            continue;
        const qint64 latencyMs = map.value(QStringLiteral("latencyMs"), -1).toLongLong();
        ProbeResult result{link.value<VlessLink>(), std::nullopt};
        if (latencyMs >= 0)
            result.latency = std::chrono::milliseconds(latencyMs);
        results.append(result);
    }
    return results;
}

QString CountriesBinding::countryKey(const VlessLink &node) const
{
    return Countries::countryKey(node);
}

int CountriesBinding::countryCount(const QVariantList &nodes) const
{
    return int(Countries::countryCount(nodesOf(nodes)));
}

QString CountriesBinding::countryIso(const QString &countryKey) const
{
    return Countries::countryIso(countryKey).value_or(QString());
}

QString CountriesBinding::countryDisplayName(const QString &countryKey) const
{
    return Countries::countryDisplayName(countryKey);
}

QString CountriesBinding::selectedPing(const QVariantList &probeResults, const VlessLink &node) const
{
    return LocationLatency::selectedPing(resultsOf(probeResults), node).text();
}

} // namespace qrion
