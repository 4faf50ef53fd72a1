/*
 * Measures how long nodes take to accept a TCP connection and orders them by it. rank() starts a
 * few workers that share one Batch; each repeatedly claims a link and runs probe(), which calls
 * the connector and turns its exceptions into an empty latency. The default connector,
 * connectOnce(), resolves the host and then opens a socket. An empty latency means unreachable
 * throughout, so one bad node does not fail the ranking.
 */
#include "tunnel/node_probe.h"

#include "util/signal_latch.h"
#include "net/socket_connect.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>
#include <vector>

namespace qrion {
namespace {

// A lookup that may outlive the probe that gave up waiting for it; it keeps
// its resolver alive until it ends.
struct Lookup {
    SignalLatch done;
    std::optional<QString> address;
    std::shared_ptr<DohResolver> resolver;
};

QCoro::Task<> runLookup(std::shared_ptr<Lookup> lookup, QString host)
{
    try {
        lookup->address = co_await lookup->resolver->resolve(host);
    } catch (const std::exception &) {
        lookup->address.reset();
    }
    // Reached on success and on failure alike, after `address` is settled; without it a failed
    // lookup would keep the waiter until its limit.
    lookup->done.release();
}

QCoro::Task<NodeProbe::Latency> connectOnce(std::shared_ptr<DohResolver> resolver, QString host, qint64 port,
                                            std::chrono::milliseconds limit)
{
    QElapsedTimer stopwatch;
    // Started before the lookup, so the latency includes name resolution as well as the
    // connection.
    stopwatch.start();
    auto lookup = std::make_shared<Lookup>();
    lookup->resolver = std::move(resolver);
    // A bracketed IPv6 literal (as links write it) is an address as it is.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // Started without waiting for it: it finishes on its own if we stop waiting.
    runLookup(lookup, host);
    // `address` is read only once the latch is released, because after a timeout the lookup may
    // still be running. The connection below gets the full limit again, so one probe can take
    // about twice as long.
    if (!co_await lookup->done.wait(limit) || !lookup->address)
        co_return std::nullopt;
    // NodeLink::port() does not check the range, and the cast to quint16 would wrap: 65979 would
    // silently become 443.
    if (port < 0 || port > 65535)
        co_return std::nullopt;

    QTcpSocket socket;
    try {
        if (!co_await SocketConnect::within(&socket, *lookup->address, static_cast<quint16>(port), limit,
                                             "the node probe"))
            co_return std::nullopt;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    const std::chrono::microseconds elapsed(stopwatch.nsecsElapsed() / 1000);
    socket.abort();
    co_return elapsed;
}

} // namespace

// Shared by the workers of one rank() call. `next` is the first unclaimed index, and results[i]
// belongs to links[i]. There is no lock, so the workers must all run on one thread.
struct NodeProbe::Batch {
    QList<NodeLink> links;
    qsizetype next = 0;
    QList<std::optional<ProbeResult>> results;
};

NodeProbe::NodeProbe() : NodeProbe(socketConnector()) {}

NodeProbe::NodeProbe(Connector connector, std::chrono::milliseconds limit)
    : m_connector(std::move(connector)), m_limit(limit)
{
}

NodeProbe::Connector NodeProbe::socketConnector(std::shared_ptr<DohResolver> resolver)
{
    return [resolver](QString host, qint64 port, std::chrono::milliseconds limit) {
        return connectOnce(resolver, std::move(host), port, limit);
    };
}

QCoro::Task<ProbeResult> NodeProbe::probe(NodeLink link)
{
    if (link.host().isEmpty())
        co_return ProbeResult{link, std::nullopt};
    Latency latency;
    try {
        latency = co_await m_connector(link.host(), link.port(), m_limit);
    } catch (const std::exception &) {
        latency.reset();
    }
    co_return ProbeResult{link, latency};
}

QCoro::Task<QList<ProbeResult>> NodeProbe::rank(QList<NodeLink> links)
{
    auto batch = std::make_shared<Batch>();
    // Links beyond kMaxRanked are dropped, not listed as unreachable.
    batch->links = links.mid(0, kMaxRanked);
    batch->results.resize(batch->links.size());
    std::vector<QCoro::Task<>> workers;
    for (qsizetype i = 0; i < std::min(kMaxInFlight, batch->links.size()); ++i)
        workers.push_back(probeInTurn(batch));
    for (auto &worker : workers)
        co_await std::move(worker);

    QList<ProbeResult> reachable;
    QList<ProbeResult> unreachable;
    // Every slot is filled by now, since the workers end only after each index has been claimed
    // and probed; that is what makes dereferencing `result` valid.
    for (const std::optional<ProbeResult> &result : std::as_const(batch->results))
        (result->latency ? reachable : unreachable).append(*result);
    // Stable, so nodes with equal latency keep their subscription order; the unreachable ones
    // follow in that order too.
    std::stable_sort(reachable.begin(), reachable.end(),
                     [](const ProbeResult &a, const ProbeResult &b) { return *a.latency < *b.latency; });
    QList<ProbeResult> ranked = reachable + unreachable;
    co_return ranked;
}

QCoro::Task<> NodeProbe::probeInTurn(std::shared_ptr<Batch> batch)
{
    while (batch->next < batch->links.size()) {
        // Claimed before the suspension below, so no two workers take the same link. With three
        // links and two workers, whichever finishes first takes index 2.
        const qsizetype index = batch->next++;
        batch->results[index] = co_await probe(batch->links.at(index));
    }
}

} // namespace qrion
