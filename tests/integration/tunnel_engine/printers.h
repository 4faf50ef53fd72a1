/*
 * Gives GoogleTest PrintTo overloads that it finds by argument-dependent lookup, so those for Qt
 * types sit in the global namespace and those for the engine's types in qrion. The list printers
 * call the element printers declared before them.
 */
#pragma once

#include "tunnel/vpn_stats.h"
#include "tunnel/vpn_status.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMetaEnum>
#include <QStringList>

#include <ostream>

// Readable GoogleTest output for the Qt values the tests compare.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// JSON quotes each item, so empty strings and items containing commas stay distinct.
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(const QList<QStringList> &calls, std::ostream *out)
{
    *out << "\n";
    for (const QStringList &call : calls) {
        PrintTo(call, out);
        *out << "\n";
    }
}

namespace qrion {

inline void PrintTo(VpnStatus status, std::ostream *out)
{
    *out << QMetaEnum::fromType<VpnStatus>().valueToKey(static_cast<int>(status));
}

// Found although QList is global, because lookup also searches the namespace of the template
// argument.
inline void PrintTo(const QList<VpnStatus> &statuses, std::ostream *out)
{
    for (VpnStatus status : statuses) {
        PrintTo(status, out);
        *out << ' ';
    }
}

inline void PrintTo(const VpnStats &stats, std::ostream *out)
{
    *out << stats.upSpeed() << ' ' << stats.downSpeed() << ' ' << stats.duration().toStdString();
}

} // namespace qrion
