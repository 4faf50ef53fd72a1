/*
 * Joins probe results to nodes by uri and reduces them to a label or a chosen node. All three
 * methods convert latencies through one helper, so the number shown and the number compared are
 * rounded the same way.
 */
#include "state/location_latency.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace qrion {

namespace {

std::optional<qint64> wholeMilliseconds(const ProbeResult &result)
{
    if (!result.latency)
        return std::nullopt;
    // duration_cast truncates: 12.9 ms becomes 12, and anything under 1 ms becomes 0, which still
    // counts as an answer.
    return std::chrono::duration_cast<std::chrono::milliseconds>(*result.latency).count();
}

} // namespace

Label LocationLatency::countryPing(const QList<ProbeResult> &results, bool probing, const Country &country)
{
    if (probing)
        return Label(Label::Kind::probing);
    QSet<QString> uris;
    for (const NodeLink &node : country.links())
        uris.insert(node.uri());
    // Separates "probed but failed" from "not probed" when no latency is found.
    bool matched = false;
    std::optional<qint64> best;
    for (const ProbeResult &result : results) {
        if (!uris.contains(result.link.uri()))
            continue;
        matched = true;
        // Tests that a value is present, not that it is nonzero, so 0 ms can win.
        if (const auto ms = wholeMilliseconds(result); ms && (!best || *ms < *best))
            best = ms;
    }
    if (best)
        return Label(Label::Kind::milliseconds, *best);
    return Label(matched ? Label::Kind::countryUnreachable : Label::Kind::notMeasured);
}

NodeLink LocationLatency::bestVariant(const QList<ProbeResult> &results, const Country &country)
{
    // Each node's best whole-millisecond latency, found in one pass.
    QHash<QString, qint64> fastest;
    for (const ProbeResult &result : results) {
        const auto ms = wholeMilliseconds(result);
        if (!ms)
            continue;
        auto it = fastest.find(result.link.uri());
        if (it == fastest.end())
            fastest.insert(result.link.uri(), *ms);
        else if (*ms < *it)
            *it = *ms;
    }
    // Kept in a local list because `chosen` points into it until the return.
    const QList<NodeLink> nodes = country.links();
    const NodeLink *chosen = nullptr;
    qint64 chosenMs = 0;
    for (const NodeLink &node : nodes) {
        const auto it = fastest.constFind(node.uri());
        // The strict comparison keeps the earlier node on a tie: with 30, 20, 20 the second one
        // stays.
        if (it != fastest.cend() && (!chosen || *it < chosenMs)) {
            chosen = &node;
            chosenMs = *it;
        }
    }
    // value(0) yields a default-constructed link when the country has no nodes, where first()
    // would be invalid.
    return chosen ? *chosen : nodes.value(0);
}

Label LocationLatency::selectedPing(const QList<ProbeResult> &results, const NodeLink &node)
{
    // Stops at the node's first result, unlike countryPing(), which takes the minimum over all of
    // them.
    for (const ProbeResult &result : results) {
        if (result.link.uri() != node.uri())
            continue;
        const auto ms = wholeMilliseconds(result);
        return ms ? Label(Label::Kind::milliseconds, *ms) : Label(Label::Kind::nodeUnreachable);
    }
    return Label(Label::Kind::notMeasured);
}

} // namespace qrion
