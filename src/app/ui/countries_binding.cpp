/*
 * Passes each call from QML on to the matching static country function.
 */
#include "countries_binding.h"

#include "subscription/countries.h"

namespace qrion {

QString CountriesBinding::countryKey(const NodeLink &node) const
{
    return Countries::countryKey(node);
}

QString CountriesBinding::countryIso(const QString &countryKey) const
{
    // Turns a missing value into an empty text, so QML gets a plain string either way.
    return Countries::countryIso(countryKey).value_or(QString());
}

QString CountriesBinding::countryDisplayName(const QString &countryKey) const
{
    return Countries::countryDisplayName(countryKey);
}

} // namespace qrion
