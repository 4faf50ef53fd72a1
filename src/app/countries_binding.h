#pragma once

#include "subscription/country.h"
#include "subscription/vless_link.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The country functions for QML as `Countries`. Node lists arrive as lists
// of `VlessLink` values; countries go back as `Country` values with
// `countryKey` and `links`. Probe results arrive as the controller's
// `probeResults`: maps with `link` and `latencyMs` (-1 when unreachable).
class CountriesBinding : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Countries)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString countryKey(const qrion::VlessLink &node) const;
    Q_INVOKABLE int countryCount(const QVariantList &nodes) const;
    Q_INVOKABLE QVariantList groupByCountry(const QVariantList &nodes) const;
    // The empty text when the key names no recognisable country.
    Q_INVOKABLE QString countryIso(const QString &countryKey) const;
    Q_INVOKABLE QString countryDisplayName(const QString &countryKey) const;

    Q_INVOKABLE QString countryPing(const QVariantList &probeResults, bool probing,
                                    const qrion::Country &country) const;
    Q_INVOKABLE qrion::VlessLink bestVariant(const QVariantList &probeResults, const qrion::Country &country) const;
    Q_INVOKABLE QString selectedPing(const QVariantList &probeResults, const qrion::VlessLink &node) const;
};

} // namespace qrion
