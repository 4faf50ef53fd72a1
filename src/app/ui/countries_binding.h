#pragma once

#include "subscription/node_link.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The country functions for QML as `Countries`.
class CountriesBinding : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Countries)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString countryKey(const qrion::NodeLink &node) const;
    // The empty text when the key names no recognisable country.
    Q_INVOKABLE QString countryIso(const QString &countryKey) const;
    Q_INVOKABLE QString countryDisplayName(const QString &countryKey) const;
};

} // namespace qrion
