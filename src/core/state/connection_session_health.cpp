#include "state/connection_session.h"

#include "util/log_categories.h"

namespace qrion {

void ConnectionSession::watchHealth()
{
    m_health = new TunnelHealthMonitor([this] { return m_tunnel->checkHealth(); },
                                       [this] { return m_tunnel->checkThroughput(); },
                                       [this](QCoro::Task<> task) { m_host.launch(std::move(task)); }, m_timings, this);
    QObject::connect(m_health, &TunnelHealthMonitor::failing, this, [this] { m_host.launch(confirmDrop()); });
    QObject::connect(m_health, &TunnelHealthMonitor::frozen, this, [this] { m_host.launch(confirmFreeze()); });

    m_networkSettle = new QTimer(this);
    m_networkSettle->setSingleShot(true);
    m_networkSettle->setInterval(m_timings.networkSettle);
    QObject::connect(m_networkSettle, &QTimer::timeout, this, [this] { m_host.launch(afterNetworkChange()); });
    m_resumeSettle = new QTimer(this);
    m_resumeSettle->setSingleShot(true);
    m_resumeSettle->setInterval(m_timings.resumeSettle);
    QObject::connect(m_resumeSettle, &QTimer::timeout, this, [this] { m_host.launch(afterNetworkChange()); });

    m_networkWatcher = NetworkChangeWatcher::create();
    QObject::connect(m_networkWatcher.get(), &NetworkChangeWatcher::changed, this, [this] { onNetworkChanged(); });
    m_resumeWatcher = ResumeWatcher::create();
    QObject::connect(m_resumeWatcher.get(), &ResumeWatcher::resumed, this, [this] { onResumed(); });
}

void ConnectionSession::onNetworkChanged()
{
    // Our own adapter and routes change the network too; only a connected
    // tunnel gets a look, once the burst is over. A change during a start
    // may come after the start put its node routes on the old gateway: the
    // look follows once it is connected.
    if (status() == VpnStatus::connected)
        m_networkSettle->start();
    else if (status() == VpnStatus::connecting)
        m_networkChangedDuringStart = true;
}

QCoro::Task<> ConnectionSession::afterNetworkChange()
{
    m_resumeSettle->stop();
    if (!healthVerdictUndisturbed()) {
        // The start that connected still holds the phase: look once it is done.
        if (phase() == Phase::connected)
            m_networkSettle->start();
        co_return;
    }
    if (co_await m_tunnel->repinRoutes())
        qCInfo(lcHealth) << "network changed: node routes moved to the new gateway";
    if (status() != VpnStatus::connected)
        co_return;
    // After a wake the watch was held until now.
    m_health->start();
    m_health->checkNow();
}

void ConnectionSession::onResumed()
{
    if (status() != VpnStatus::connected)
        return;
    // Wi-Fi is rarely back at the moment of the wake: a check now would
    // blame the node. The watch holds until the network reports itself (or
    // for a few seconds), and then looks.
    m_wokeAt = std::chrono::steady_clock::now();
    m_health->stop();
    m_resumeSettle->start();
}

bool ConnectionSession::recentlyWoke() const
{
    return m_wokeAt && std::chrono::steady_clock::now() - *m_wokeAt < m_timings.wakeGrace;
}

bool ConnectionSession::healthVerdictUndisturbed() const
{
    // Whoever stops or replaces the tunnel meanwhile reports the outcome.
    return m_phase.phase() == Phase::connected && !m_phase.held();
}

QCoro::Task<> ConnectionSession::confirmDrop()
{
    if (!healthVerdictUndisturbed() || m_host.links().isEmpty())
        co_return;
    QList<NodeLink> carrying;
    if (!balancedMode())
        carrying = m_selected ? QList<NodeLink>{*m_selected} : m_candidates;
    else if (m_exitNode)
        carrying = {*m_exitNode};
    else
        carrying = m_host.links();

    // A ranking probes only so many nodes: the ones that carry the traffic
    // go first, so that the verdict always sees them.
    QList<NodeLink> probed = carrying;
    const QStringList carryingUris = NodeLink::uris(carrying);
    const QSet<QString> first(carryingUris.begin(), carryingUris.end());
    for (const NodeLink &link : std::as_const(m_host.links())) {
        if (!first.contains(link.uri()))
            probed << link;
    }
    const QList<ProbeResult> results = co_await m_probe.rank(probed);
    if (!healthVerdictUndisturbed())
        co_return;
    QSet<QString> dead;
    for (const ProbeResult &result : results) {
        if (!result.latency)
            dead.insert(result.link.uri());
    }
    for (const NodeLink &node : std::as_const(carrying)) {
        if (!dead.contains(node.uri())) {
            // The node answers: the trouble lies elsewhere, and the checks
            // go on.
            qCInfo(lcHealth) << "health checks fail while the node answers";
            co_return;
        }
    }
    if (dead.size() == results.size() && recentlyWoke()) {
        qCInfo(lcHealth) << "no node answers shortly after a wake: the network is not back yet";
        co_return;
    }
    m_unreachableNodes = dead;
    // Found dead now: not started again in the failover this starts, even
    // if it answers a moment later.
    m_foundDeadThisRound = dead;
    co_await actOnFailedNode();
}

QCoro::Task<> ConnectionSession::confirmFreeze()
{
    if (!healthVerdictUndisturbed() || m_host.links().isEmpty())
        co_return;
    const std::optional<NodeLink> node = co_await carryingNode();
    if (!healthVerdictUndisturbed())
        co_return;
    // A stalling node still answers a connection: the direct probe cannot
    // clear it, so it stays out until every other node has failed too.
    if (node) {
        m_stalledNodes.insert(node->uri());
        m_foundDeadThisRound.insert(node->uri());
    }
    qCInfo(lcHealth) << "node passes the check but stalls larger transfers";
    co_await actOnFailedNode();
}

QCoro::Task<std::optional<NodeLink>> ConnectionSession::carryingNode()
{
    if (!balancedMode())
        co_return m_selected;
    if (m_exitNode)
        co_return m_exitNode;
    // The exit echo is a small answer that a stalling node still passes.
    try {
        if (const std::optional<QString> ip = co_await m_exitIp.fetch()) {
            if (const std::optional<NodeLink> node = ExitIpService::matchNode(m_host.links(), *ip))
                co_return node;
        }
    } catch (...) {
        qCInfo(lcHealth).noquote() << "exit look failed:" << Problem::detailOf(std::current_exception());
    }
    // The balancer picks the node that answers fastest.
    const QList<ProbeResult> ranked = co_await m_probe.rank(withoutUnreachable(m_host.links()));
    if (!ranked.isEmpty() && ranked.first().latency)
        co_return ranked.first().link;
    co_return std::nullopt;
}

QCoro::Task<> ConnectionSession::actOnFailedNode()
{
    if (m_autoFailover && m_host.subscriptionActive() && !m_candidates.isEmpty()) {
        qCInfo(lcHealth) << "node failed; failing over";
        m_failoverNotice = QRION_PROBLEM(switchingNode, QStringLiteral("the carrying node failed; failing over"));
        co_await maybeFailover();
        co_return;
    }
    qCInfo(lcHealth) << "node failed; stopping the tunnel";
    co_await stopByClient(ConnectionNotice::dropped,
                          QRION_PROBLEM(nodeStoppedAnswering, QStringLiteral("the carrying node stopped answering")));
}

QCoro::Task<> ConnectionSession::stopByClient(ConnectionNotice kind, Problem problem)
{
    // Held by the client: the engine's stop is no drop to fail over from.
    const SessionPhase::Turn turn = m_phase.begin(Phase::stopping, SessionPhase::Holder::client);
    m_host.notify();
    if (m_tunnel->currentStatus() != VpnStatus::disconnected) {
        try {
            co_await m_tunnel->stopKeepingKillSwitch();
        } catch (...) {
            // The stop is reported as decided; the next start replaces what is left.
            QRION_PROBLEM(disconnectError, std::current_exception());
        }
    }
    // The user's connect or stop took over meanwhile and reports its own outcome.
    if (!m_phase.owns(turn))
        co_return;
    m_host.showProblem(problem);
    m_phase.finish(turn, Phase::failed);
    Q_EMIT notice(kind, problem.text());
    m_host.notify();
}

QCoro::Task<> ConnectionSession::forgetRevivedNodes()
{
    QList<NodeLink> dead;
    for (const NodeLink &link : std::as_const(m_host.links())) {
        if (m_unreachableNodes.contains(link.uri()) && !m_foundDeadThisRound.contains(link.uri()))
            dead << link;
    }
    if (dead.isEmpty())
        co_return;
    const QList<ProbeResult> results = co_await m_probe.rank(dead);
    for (const ProbeResult &result : results) {
        if (result.latency)
            m_unreachableNodes.remove(result.link.uri());
    }
}

QList<NodeLink> ConnectionSession::withoutUnreachable(const QList<NodeLink> &links) const
{
    QList<NodeLink> kept;
    for (const NodeLink &link : links) {
        if (!m_unreachableNodes.contains(link.uri()) && !m_stalledNodes.contains(link.uri()))
            kept << link;
    }
    return kept;
}

} // namespace qrion
