#pragma once

#include "subscription/vless_link.h"
#include "tunnel/probe_result.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The country functions for QML as `Countries`. Node lists arrive as lists
// of `VlessLink` values. Probe results arrive as the controller's
// `probeResults`: maps with `link` and `latencyMs` (-1 when unreachable).
class CountriesBinding : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Countries)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString countryKey(const qrion::VlessLink &node) const;
    Q_INVOKABLE int countryCount(const QVariantList &nodes) const;
    // The empty text when the key names no recognisable country.
    Q_INVOKABLE QString countryIso(const QString &countryKey) const;
    Q_INVOKABLE QString countryDisplayName(const QString &countryKey) const;

    Q_INVOKABLE QString selectedPing(const QVariantList &probeResults, const qrion::VlessLink &node) const;

    // The QML forms read back; entries of another shape are skipped.
    static QList<VlessLink> nodesOf(const QVariantList &values);
    static QList<ProbeResult> resultsOf(const QVariantList &values);
};

} // namespace qrion
