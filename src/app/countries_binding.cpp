#include "countries_binding.h"

#include "models/countries.h"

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

} // namespace qrion
