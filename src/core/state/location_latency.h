#pragma once

#include "subscription/country.h"
#include "subscription/vless_link.h"
#include "tunnel/probe_result.h"

#include <QList>
#include <QString>

namespace qrion {

// The location picker's view of the latest probe results. A result belongs
// to a node when its link has the node's uri; latencies count in whole
// milliseconds, truncated, both when shown and when compared.
class LocationLatency {
public:
    LocationLatency() = delete;

    // The best latency among the country's nodes, "Проверка…" while a probe
    // runs, "Недоступна" when every probed node failed, "Пинг не измерен"
    // when none was probed.
    static QString countryPing(const QList<ProbeResult> &results, bool probing, const Country &country);

    // The country's node with the smallest latency; the earlier node on a
    // tie, and the first node when none has a latency.
    static VlessLink bestVariant(const QList<ProbeResult> &results, const Country &country);

    // The latency of the node's first result, "Недоступен" when that result
    // has none, "Пинг не измерен" when the node has no result.
    static QString selectedPing(const QList<ProbeResult> &results, const VlessLink &node);

    // Shown for every latency while a probe runs.
    static QString probingText();
};

} // namespace qrion
