#include "state/connection_session.h"

#include "util/log_categories.h"

#include "util/jitter.h"

namespace qrion {

bool ConnectionSession::balancedMode() const
{
    return m_autoFailover && m_host.links().size() + m_host.balancerOnlyLinks().size() > 1;
}

void ConnectionSession::onUnexpectedDrop(Phase previous)
{
    if (previous != Phase::connected && previous != Phase::starting)
        return;
    if (!m_autoFailover || !m_host.subscriptionUsable() || m_candidates.isEmpty()) {
        if (previous != Phase::connected)
            return;
        const Problem dropped = QRION_PROBLEM(connectionDropped, QStringLiteral("the tunnel went down on its own"));
        // With the block left in force the drop is no plain stop: it stays
        // on the screen, with how to lift the block.
        if (m_tunnel->holdsBlock())
            m_host.showProblem(dropped);
        Q_EMIT notice(ConnectionNotice::dropped, dropped.text());
        return;
    }
    m_host.launch(maybeFailover());
}

QCoro::Task<> ConnectionSession::maybeFailover()
{
    const SessionPhase::Turn turn = m_phase.begin(Phase::switching, SessionPhase::Holder::client);
    // The health check says why it switches; a drop of the core needs no words.
    m_host.showProblem(std::exchange(m_failoverNotice, std::nullopt));
    m_host.notify();
    std::optional<Problem> gaveUp;
    if (m_failoverAttempts >= m_timings.failoverAttempts) {
        gaveUp = QRION_PROBLEM(connectionLost, QStringLiteral("failover attempts used up"));
    } else if (!m_host.subscriptionUsable()) {
        gaveUp = QRION_PROBLEM(noSubscription, QStringLiteral("the subscription ended; no failover"));
    } else {
        ++m_failoverAttempts;
        try {
            // The user's connect or stop ends the pause at once.
            m_retryWake->reset();
            co_await m_retryWake->wait(m_timings.failoverPause);
            if (m_phase.owns(turn)) {
                const bool ok = co_await establish(turn);
                // The nodes found dead may come back in later rounds.
                m_foundDeadThisRound.clear();
                if (!ok && m_phase.owns(turn))
                    gaveUp = co_await keepTrying(turn);
            }
        } catch (...) {
            // A stop during the attempt is a plain stop, not a failure.
            if (m_phase.owns(turn))
                gaveUp = QRION_PROBLEM(reconnectError, std::current_exception());
            else
                qCInfo(lcController).noquote()
                    << "failover attempt ended by the user's stop:" << Problem::detailOf(std::current_exception());
        }
    }
    m_foundDeadThisRound.clear();
    m_phase.release(turn);
    // Giving up leaves nothing running; an engaged kill switch stays.
    if (gaveUp && !m_phase.held())
        co_await stopByClient(ConnectionNotice::failoverGaveUp, *gaveUp);
    m_host.notify();
}

QCoro::Task<std::optional<Problem>> ConnectionSession::keepTrying(SessionPhase::Turn turn)
{
    // Whatever the last attempt left is stopped; the kill switch, if on,
    // keeps blocking traffic while no tunnel runs.
    if (m_tunnel->currentStatus() != VpnStatus::disconnected)
        co_await m_tunnel->stopKeepingKillSwitch();
    // The user's connect or disconnect takes over at once.
    if (!m_phase.owns(turn))
        co_return std::nullopt;
    Q_EMIT notice(ConnectionNotice::reconnecting, retryingProblem().text());
    std::chrono::milliseconds pause = m_timings.retryPauseFirst;
    while (m_phase.resume(turn)) {
        // The account decides whether there is anything to retry: an
        // expiry, a refresh without nodes or a deleted subscription ends it.
        if (!m_host.subscriptionUsable())
            co_return QRION_PROBLEM(noSubscription, QStringLiteral("the subscription ended while retrying"));
        // Told afresh each round: the block may have been lifted or engaged since.
        m_host.showProblem(retryingProblem());
        m_host.notify();
        m_retryWake->reset();
        co_await m_retryWake->wait(jittered(pause, 20));
        pause = std::min(pause * 2, m_timings.retryPauseMax);
        if (!m_phase.owns(turn))
            break;
        if (!m_host.subscriptionUsable())
            co_return QRION_PROBLEM(noSubscription, QStringLiteral("the subscription ended while retrying"));
        // Every other node failed as well: the stalling ones get another chance.
        m_stalledNodes.clear();
        if (co_await establish(turn))
            break;
    }
    co_return std::nullopt;
}

void ConnectionSession::wakeRetries()
{
    m_retryWake->release();
}

void ConnectionSession::startExitTracking()
{
    if (!balancedMode()) {
        stopExitTracking();
        return;
    }
    // A new connection: what the last one showed is not known to hold.
    stopExitTracking();
    const quint64 generation = m_exitGeneration;
    QTimer::singleShot(m_timings.exitFirstCheck, this, [this, generation] { m_host.launch(detectExit(generation)); });
    if (!m_exitTimer) {
        m_exitTimer = new QTimer(this);
        QObject::connect(m_exitTimer, &QTimer::timeout, this, [this] { m_host.launch(detectExit(m_exitGeneration)); });
    }
    m_exitTimer->start(m_timings.exitCheckPeriod);
}

void ConnectionSession::stopExitTracking()
{
    ++m_exitGeneration;
    if (m_exitTimer)
        m_exitTimer->stop();
    m_pendingExitUri.reset();
    m_pendingExitHits = 0;
    m_exitNode.reset();
}

QCoro::Task<> ConnectionSession::detectExit(quint64 generation)
{
    // One look at a time: a slow echo service must not let two answers of
    // one moment count as two sightings.
    if (generation != m_exitGeneration || m_exitFetching || status() != VpnStatus::connected || !balancedMode())
        co_return;
    m_exitFetching = true;
    std::optional<QString> ip;
    try {
        ip = co_await m_exitIp.fetch();
    } catch (...) {
        qCInfo(lcController).noquote() << "exit look failed:" << Problem::detailOf(std::current_exception());
    }
    m_exitFetching = false;
    if (!ip || generation != m_exitGeneration)
        co_return;
    const std::optional<NodeLink> node = ExitIpService::matchNode(m_host.links(), *ip);
    if (!node)
        co_return;
    if (m_exitNode) {
        if (node->uri() == m_exitNode->uri()) {
            m_pendingExitUri.reset();
            m_pendingExitHits = 0;
            co_return;
        }
        if (m_pendingExitUri == node->uri()) {
            ++m_pendingExitHits;
        } else {
            m_pendingExitUri = node->uri();
            m_pendingExitHits = 1;
        }
        if (m_pendingExitHits < 2)
            co_return;
    }
    m_exitNode = node;
    m_pendingExitUri.reset();
    m_pendingExitHits = 0;
    m_host.notify();
}

void ConnectionSession::select(const NodeLink &link)
{
    m_selected = link;
    m_host.launch(m_store.saveSelectedUri(link.uri()));
    if (m_autoFailover) {
        m_autoFailover = false;
        m_host.launch(m_store.setAutoFailover(false));
    }
    stopExitTracking();
    m_host.notify();
}

QCoro::Task<> ConnectionSession::selectLocation(NodeLink link)
{
    select(link);
    co_await reapplyLiveTunnel();
}

QCoro::Task<> ConnectionSession::setAutoFailover(bool value)
{
    m_autoFailover = value;
    co_await m_store.setAutoFailover(value);
    if (value) {
        m_selected.reset();
        co_await m_store.saveSelectedUri(QString());
    }
    m_host.notify();
    co_await reapplyLiveTunnel();
}

QCoro::Task<> ConnectionSession::restoreSelection()
{
    if (m_host.links().isEmpty()) {
        m_selected.reset();
        co_return;
    }
    QString wanted;
    if (m_selected)
        wanted = m_selected->uri();
    else
        wanted = (co_await m_store.selectedUri()).value_or(QString());
    if (std::optional<NodeLink> link = linkByUri(wanted)) {
        m_selected = std::move(link);
        co_return;
    }
    // Automatic choice picks for itself: a node forced on it here would be
    // connected to the moment the user switches automatic choice off.
    if (m_autoFailover)
        m_selected.reset();
    else
        m_selected = m_host.links().first();
}

QCoro::Task<> ConnectionSession::reapplyLiveTunnel()
{
    if (busy() || status() != VpnStatus::connected || !(balancedMode() || m_selected))
        co_return;
    // Held by the restart, the engine's stop in between is no drop to fail over from.
    const SessionPhase::Turn turn = m_phase.begin(Phase::reapplying, SessionPhase::Holder::user);
    if (m_stableTimer)
        m_stableTimer->stop();
    m_host.notify();
    bool ok = false;
    try {
        const bool ruRouting = co_await m_store.ruDomainRouting();
        const QStringList domains = co_await directDomains();
        if (balancedMode()) {
            m_candidates = m_host.links();
            ok = co_await connectBalancedAndConfirm(m_host.links(), ruRouting, domains);
        } else {
            m_candidates = {*m_selected};
            ok = co_await connectAndConfirm(*m_selected, ruRouting, domains);
        }
        if (ok)
            onConnected();
        else
            showFor(turn, QRION_PROBLEM(reapplyFailed, QStringLiteral("the restarted tunnel was not confirmed")));
    } catch (...) {
        showFor(turn, QRION_PROBLEM(reapplyError, std::current_exception()));
    }
    m_phase.finish(turn, ok ? Phase::connected : Phase::failed);
    m_host.notify();
}

QCoro::Task<> ConnectionSession::setKillSwitch(bool value)
{
    co_await m_store.setKillSwitch(value);
    co_await m_tunnel->applyKillSwitch(value);
    // A retrying round's text says whether the block holds: it follows.
    if (const std::optional<Problem> &shown = m_host.problem();
        shown && (shown->kind() == Problem::Kind::retrying || shown->kind() == Problem::Kind::retryingBlocked))
        m_host.showProblem(retryingProblem());
    m_host.notify();
}

} // namespace qrion
