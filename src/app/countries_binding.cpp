#include "countries_binding.h"

#include "subscription/countries.h"
#include "state/location_latency.h"

#include <QVariantMap>

#include <chrono>

namespace qrion {

namespace {

QList<VlessLink> nodesOf(const QVariantList &values)
{
    QList<VlessLink> nodes;
    nodes.reserve(values.size());
    for (const QVariant &value : values) {
        if (value.canConvert<VlessLink>())
            nodes.append(value.value<VlessLink>());
    }
    return nodes;
}

QList<ProbeResult> resultsOf(const QVariantList &values)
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

} // namespace

QString CountriesBinding::countryKey(const VlessLink &node) const
{
    return Countries::countryKey(node);
}

int CountriesBinding::countryCount(const QVariantList &nodes) const
{
    return int(Countries::countryCount(nodesOf(nodes)));
}

QVariantList CountriesBinding::groupByCountry(const QVariantList &nodes) const
{
    QVariantList countries;
    for (const Country &country : Countries::groupByCountry(nodesOf(nodes)))
        countries.append(QVariant::fromValue(country));
    return countries;
}

QString CountriesBinding::countryIso(const QString &countryKey) const
{
    return Countries::countryIso(countryKey).value_or(QString());
}

QString CountriesBinding::countryDisplayName(const QString &countryKey) const
{
    return Countries::countryDisplayName(countryKey);
}

QString CountriesBinding::countryPing(const QVariantList &probeResults, bool probing, const Country &country) const
{
    return LocationLatency::countryPing(resultsOf(probeResults), probing, country);
}

VlessLink CountriesBinding::bestVariant(const QVariantList &probeResults, const Country &country) const
{
    return LocationLatency::bestVariant(resultsOf(probeResults), country);
}

QString CountriesBinding::selectedPing(const QVariantList &probeResults, const VlessLink &node) const
{
    return LocationLatency::selectedPing(resultsOf(probeResults), node);
}

} // namespace qrion
