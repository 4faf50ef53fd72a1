#pragma once

#include "subscription/country.h"
#include "subscription/node_link.h"

#include <QList>
#include <QString>

#include <optional>

namespace qrion {

// The country of a node, read from its display name: subscriptions name
// nodes by country, often with a flag emoji in front and sometimes with a
// " CF" suffix for another variant in the same country.
class Countries {
public:
    Countries() = delete;

    // The display name trimmed, without a trailing " CF" (case-sensitive).
    static QString countryKey(const NodeLink &node);

    // How many distinct country keys the nodes have.
    static qsizetype countryCount(const QList<NodeLink> &nodes);

    // One entry per country key, in the order the keys first appear, each
    // with its nodes in their given order.
    static QList<Country> groupByCountry(const QList<NodeLink> &nodes);

    // The lower-case two-letter code of the key's flag emoji, or of a few
    // country names written without one; none when neither is there.
    static std::optional<QString> countryIso(const QString &countryKey);

    // The key without flag emoji and variant suffix; the trimmed key itself
    // when nothing else is left.
    static QString countryDisplayName(const QString &countryKey);
};

} // namespace qrion
