#pragma once

#include "subscription/country.h"
#include "subscription/node_link.h"
#include "tunnel/probe_result.h"
#include "state/label.h"

#include <QList>
#include <QString>

namespace qrion {

// The location picker's view of the latest probe results. A result belongs
// to a node when its link has the node's uri; latencies count in whole
// milliseconds, truncated, both when shown and when compared.
class LocationLatency {
public:
    LocationLatency() = delete;

    // The best latency among the country's nodes, `probing` while a probe
    // runs, `countryUnreachable` when every probed node failed, `notMeasured`
    // when none was probed.
    static Label countryPing(const QList<ProbeResult> &results, bool probing, const Country &country);

    // The country's node with the smallest latency; the earlier node on a
    // tie, and the first node when none has a latency.
    static NodeLink bestVariant(const QList<ProbeResult> &results, const Country &country);

    // The latency of the node's first result, `nodeUnreachable` when that
    // result has none, `notMeasured` when the node has no result.
    static Label selectedPing(const QList<ProbeResult> &results, const NodeLink &node);
};

} // namespace qrion
