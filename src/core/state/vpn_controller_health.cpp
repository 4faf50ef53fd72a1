/*
 * Keeps an eye on a connected tunnel and reacts when its node stops answering. Settled network
 * changes and system resumes ask the monitor for an immediate check, and the monitor's failing
 * signal starts a probe of the nodes. That probe decides between leaving the tunnel alone, failing
 * over and stopping it. Nodes found dead stay in m_unreachableNodes, where they are filtered out
 * of link lists until a later probe reaches them again.
 */
#include "state/vpn_controller.h"

#include <QLoggingCategory>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcTunnelHealth, "qrion.health", QtInfoMsg)

} // namespace

void VpnController::watchHealth()
{
    m_health = new TunnelHealthMonitor([this] { return m_tunnel->checkHealth(); },
                                       [this](QCoro::Task<> task) { launch(std::move(task)); }, m_timings, this);
    QObject::connect(m_health, &TunnelHealthMonitor::failing, this, [this] { launch(confirmDrop()); });

    m_networkSettle = new QTimer(this);
    // Starting a running timer restarts it, so a burst of changes ends in one timeout, counted
    // from the last change.
    m_networkSettle->setSingleShot(true);
    m_networkSettle->setInterval(m_timings.networkSettle);
    QObject::connect(m_networkSettle, &QTimer::timeout, this, [this] { launch(afterNetworkChange()); });

    m_networkWatcher = NetworkChangeWatcher::create();
    QObject::connect(m_networkWatcher.get(), &NetworkChangeWatcher::changed, this, [this] { onNetworkChanged(); });
    m_resumeWatcher = ResumeWatcher::create();
    QObject::connect(m_resumeWatcher.get(), &ResumeWatcher::resumed, this, [this] { onResumed(); });
}

void VpnController::onNetworkChanged()
{
    // Our own adapter and routes change the network too; only a connected
    // tunnel gets a look, once the burst is over.
    if (m_status == VpnStatus::connected)
        m_networkSettle->start();
}

QCoro::Task<> VpnController::afterNetworkChange()
{
    // The status may have changed while the settle timer ran, so it is tested again here.
    if (m_status != VpnStatus::connected || m_busy || m_failingOver)
        co_return;
    if (co_await m_tunnel->repinRoutes())
        qCInfo(lcTunnelHealth) << "network changed: node routes moved to the new gateway";
    m_health->checkNow();
}

void VpnController::onResumed()
{
    if (m_status == VpnStatus::connected)
        m_health->checkNow();
}

QCoro::Task<> VpnController::confirmDrop()
{
    // Whoever stops or replaces the tunnel meanwhile reports the outcome.
    const auto undisturbed = [this] {
        return m_status == VpnStatus::connected && !m_busy && !m_failingOver && !m_userStopped;
    };
    if (!undisturbed() || m_links.isEmpty())
        co_return;
    // The nodes that may be carrying traffic now: the exit node, or all links, in balanced mode;
    // otherwise the selected node, or the candidates when none is selected.
    QList<VlessLink> carrying;
    if (!balancedMode())
        carrying = m_selected ? QList<VlessLink>{*m_selected} : m_candidates;
    else if (m_exitNode)
        carrying = {*m_exitNode};
    else
        carrying = m_links;

    const QList<ProbeResult> results = co_await m_probe.rank(m_links);
    // The probe suspends this coroutine, and a stop or failover may have begun in that time.
    if (!undisturbed())
        co_return;
    QSet<QString> dead;
    for (const ProbeResult &result : results) {
        if (!result.latency)
            dead.insert(result.link.uri());
    }
    // One answering node is enough to keep the tunnel. With A and B carrying and only A dead, B
    // ends the method here and m_unreachableNodes keeps its old content.
    for (const VlessLink &node : std::as_const(carrying)) {
        if (!dead.contains(node.uri())) {
            // The node answers: the trouble lies elsewhere, and the checks
            // go on.
            qCInfo(lcTunnelHealth) << "health checks fail while the node answers";
            co_return;
        }
    }
    // Replaces the earlier set, and does so before the failover so that withoutUnreachable()
    // already drops these nodes.
    m_unreachableNodes = dead;
    if (m_autoFailover && m_subscriptionActive && !m_candidates.isEmpty()) {
        qCInfo(lcTunnelHealth) << "node stopped answering; failing over";
        m_failoverNotice = QStringLiteral("Сервер перестал отвечать — переключаемся");
        co_await maybeFailover();
        co_return;
    }
    qCInfo(lcTunnelHealth) << "node stopped answering; stopping the tunnel";
    // Stored before the stop begins; finishHealthStop() turns it into the error status and the
    // notice.
    m_healthStopError = QStringLiteral("Сервер перестал отвечать. Выбери другую локацию и подключись снова.");
    co_await disconnect();
}

void VpnController::finishHealthStop()
{
    if (!m_healthStopError)
        return;
    // The exchange empties the stored text, so a later ordinary stop is not reported as a drop.
    m_error = std::exchange(m_healthStopError, std::nullopt);
    m_status = VpnStatus::error;
    Q_EMIT notice(ConnectionNotice::dropped, *m_error);
}

QCoro::Task<> VpnController::forgetRevivedNodes()
{
    QList<VlessLink> dead;
    for (const VlessLink &link : std::as_const(m_links)) {
        if (m_unreachableNodes.contains(link.uri()))
            dead << link;
    }
    if (dead.isEmpty())
        co_return;
    // Only nodes already marked dead are probed, so this can shrink the set but not add to it.
    const QList<ProbeResult> results = co_await m_probe.rank(dead);
    for (const ProbeResult &result : results) {
        if (result.latency)
            m_unreachableNodes.remove(result.link.uri());
    }
}

// Keeps the order of the input; the result is empty when every link is marked dead.
QList<VlessLink> VpnController::withoutUnreachable(const QList<VlessLink> &links) const
{
    QList<VlessLink> kept;
    for (const VlessLink &link : links) {
        if (!m_unreachableNodes.contains(link.uri()))
            kept << link;
    }
    return kept;
}

} // namespace qrion
