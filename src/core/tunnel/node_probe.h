#pragma once

#include "net/doh_resolver.h"
#include "tunnel/probe_result.h"

#include <QCoroTask>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qrion {

// Measures for every node the time to resolve its host and open a TCP
// connection to it (nothing is sent), and ranks the nodes by it.
class NodeProbe {
public:
    using Latency = std::optional<std::chrono::microseconds>;
    // (host, port, limit) -> the time to reach it, none when it did not.
    using Connector = std::function<QCoro::Task<Latency>(QString host, qint64 port, std::chrono::milliseconds limit)>;

    static constexpr std::chrono::milliseconds kLimit{4'000};
    // A subscription may list hundreds of thousands of nodes: a ranking
    // probes only the first ones, a few at a time.
    static constexpr qsizetype kMaxRanked = 64;
    static constexpr qsizetype kMaxInFlight = 16;

    // The standard connector over a new DohResolver of its own.
    NodeProbe();
    explicit NodeProbe(Connector connector, std::chrono::milliseconds limit = kLimit);

    // Resolves with `resolver` (each step waiting at most the limit), then
    // connects and closes at once.
    static Connector socketConnector(std::shared_ptr<DohResolver> resolver = std::make_shared<DohResolver>());

    // Never fails; an empty host is not contacted.
    QCoro::Task<ProbeResult> probe(NodeLink link);
    // One result for each of the first kMaxRanked links (the rest are not
    // contacted): reachable ones fastest first, then the others in the given
    // order. At most kMaxInFlight probes run at once.
    QCoro::Task<QList<ProbeResult>> rank(QList<NodeLink> links);

private:
    // The links of one ranking, the next one to probe and the results so far.
    struct Batch;
    // One of a ranking's workers: probes the batch's next link until none is left.
    QCoro::Task<> probeInTurn(std::shared_ptr<Batch> batch);

    Connector m_connector;
    std::chrono::milliseconds m_limit;
};

} // namespace qrion
