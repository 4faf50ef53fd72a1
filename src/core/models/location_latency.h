#pragma once

#include "models/country.h"
#include "models/vless_link.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <concepts>
#include <optional>
#include <ranges>

namespace qrion {

// What the location picker reads of one probe result: the probed node and
// the time it took, absent when the node did not answer.
template <typename Result>
concept NodeProbeResult = requires(const Result &result) {
    { result.link().uri() } -> std::convertible_to<QString>;
    { std::chrono::duration_cast<std::chrono::milliseconds>(*result.latency()) };
    { result.latency().has_value() } -> std::convertible_to<bool>;
};

template <typename Results>
concept NodeProbeResults = std::ranges::input_range<Results>
    && NodeProbeResult<std::ranges::range_value_t<Results>>;

// The location picker's view of the latest probe results. A result belongs
// to a node when its link has the node's uri; latencies count in whole
// milliseconds, truncated, both when shown and when compared.
class LocationLatency {
public:
    LocationLatency() = delete;

    // The best latency among the country's nodes, "Проверка…" while a probe
    // runs, "Недоступна" when every probed node failed, "Пинг не измерен"
    // when none was probed.
    template <NodeProbeResults Results>
    static QString countryPing(const Results &results, bool probing, const Country &country)
    {
        if (probing)
            return probingText();
        QSet<QString> uris;
        for (const VlessLink &node : country.links())
            uris.insert(node.uri());
        bool matched = false;
        std::optional<qint64> best;
        for (const auto &result : results) {
            if (!uris.contains(result.link().uri()))
                continue;
            matched = true;
            if (const auto ms = wholeMilliseconds(result.latency()); ms && (!best || *ms < *best))
                best = ms;
        }
        if (best)
            return millisecondsText(*best);
        return matched ? QStringLiteral("Недоступна") : notMeasuredText();
    }

    // The country's node with the smallest latency; the earlier node on a
    // tie, and the first node when none has a latency.
    template <NodeProbeResults Results>
    static VlessLink bestVariant(const Results &results, const Country &country)
    {
        QHash<QString, qint64> fastest;
        for (const auto &result : results) {
            const auto ms = wholeMilliseconds(result.latency());
            if (!ms)
                continue;
            const QString uri = result.link().uri();
            auto it = fastest.find(uri);
            if (it == fastest.end())
                fastest.insert(uri, *ms);
            else if (*ms < *it)
                *it = *ms;
        }
        const QList<VlessLink> nodes = country.links();
        const VlessLink *chosen = nullptr;
        std::optional<qint64> chosenMs;
        for (const VlessLink &node : nodes) {
            const auto it = fastest.constFind(node.uri());
            if (it != fastest.cend() && (!chosenMs || *it < *chosenMs)) {
                chosen = &node;
                chosenMs = *it;
            }
        }
        return chosen ? *chosen : nodes.value(0);
    }

    // The latency of the node's first result, "Недоступен" when that result
    // has none, "Пинг не измерен" when the node has no result.
    template <NodeProbeResults Results>
    static QString selectedPing(const Results &results, const VlessLink &node)
    {
        for (const auto &result : results) {
            if (result.link().uri() != node.uri())
                continue;
            const auto ms = wholeMilliseconds(result.latency());
            return ms ? millisecondsText(*ms) : QStringLiteral("Недоступен");
        }
        return notMeasuredText();
    }

    // Shown for every latency while a probe runs.
    static QString probingText();

private:
    template <typename Latency>
    static std::optional<qint64> wholeMilliseconds(const Latency &latency)
    {
        if (!latency.has_value())
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(*latency).count();
    }

    static QString millisecondsText(qint64 milliseconds);
    static QString notMeasuredText();
};

} // namespace qrion
