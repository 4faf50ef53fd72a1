#pragma once

#include "subscription/node_link.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace qrion {

// The nodes of one country as the location picker lists them: every node
// whose country key is `countryKey`, in subscription order. Never empty.
class Country {
    Q_GADGET
    Q_PROPERTY(QString countryKey READ countryKey CONSTANT)
    Q_PROPERTY(QList<qrion::NodeLink> links READ links CONSTANT)
public:
    Country() = default;
    Country(QString countryKey, QList<NodeLink> links)
        : m_countryKey(std::move(countryKey)), m_links(std::move(links)) {}

    QString countryKey() const { return m_countryKey; }
    QList<NodeLink> links() const { return m_links; }

private:
    QString m_countryKey;
    QList<NodeLink> m_links;
};

} // namespace qrion

Q_DECLARE_METATYPE(qrion::Country)
