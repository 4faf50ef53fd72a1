#include "state/vpn_controller.h"

#include "util/log_categories.h"

#include "util/jitter.h"
#include "util/pause.h"
#include "backend/api_client.h"

namespace qrion {

bool VpnController::balancedMode() const
{
    return m_autoFailover && m_links.size() + m_ssLinks.size() > 1;
}

void VpnController::onUnexpectedDrop(ConnectionSession::Phase previous)
{
    using Phase = ConnectionSession::Phase;
    if (previous != Phase::connected && previous != Phase::starting)
        return;
    if (!m_autoFailover || !m_subscriptionActive || m_candidates.isEmpty()) {
        if (previous == Phase::connected)
            Q_EMIT notice(ConnectionNotice::dropped, QRION_PROBLEM(connectionDropped, QStringLiteral("the tunnel went down on its own")).text());
        return;
    }
    launch(maybeFailover());
}

QCoro::Task<> VpnController::maybeFailover()
{
    const ConnectionSession::Turn turn =
        m_session.begin(ConnectionSession::Phase::switching, ConnectionSession::Holder::client);
    // The health check says why it switches; a drop of the core needs no words.
    m_problem = std::exchange(m_failoverNotice, std::nullopt);
    notify();
    std::optional<Problem> gaveUp;
    if (m_failoverAttempts >= m_timings.failoverAttempts) {
        gaveUp = QRION_PROBLEM(connectionLost, QStringLiteral("failover attempts used up"));
    } else {
        ++m_failoverAttempts;
        try {
            co_await pauseFor(m_timings.failoverPause);
            if (m_session.owns(turn)) {
                const bool ok = co_await establish(turn);
                // The nodes found dead may come back in later rounds.
                m_foundDeadThisRound.clear();
                if (!ok && m_session.owns(turn))
                    co_await keepTrying(turn);
            }
        } catch (...) {
            // A stop during the attempt is a plain stop, not a failure.
            if (m_session.owns(turn))
                gaveUp = QRION_PROBLEM(reconnectError, std::current_exception());
            else
                qCInfo(lcController).noquote() << "failover attempt ended by the user's stop:"
                                               << Problem::detailOf(std::current_exception());
        }
    }
    m_foundDeadThisRound.clear();
    m_session.release(turn);
    // Giving up leaves nothing running; an engaged kill switch stays.
    if (gaveUp && !m_session.held())
        co_await stopByClient(ConnectionNotice::failoverGaveUp, *gaveUp);
    notify();
}

QCoro::Task<> VpnController::keepTrying(ConnectionSession::Turn turn)
{
    // Whatever the last attempt left is stopped; the kill switch, if on,
    // keeps blocking traffic while no tunnel runs.
    if (m_tunnel->currentStatus() != VpnStatus::disconnected)
        co_await m_tunnel->stopKeepingKillSwitch();
    const bool blocked = co_await m_store.killSwitch();
    const Problem retrying = blocked
        ? QRION_PROBLEM(retryingBlocked, QStringLiteral("no node answers; retrying, kill switch holds"))
        : QRION_PROBLEM(retrying, QStringLiteral("no node answers; retrying"));
    // The user's connect or disconnect takes over at once.
    if (!m_session.owns(turn))
        co_return;
    Q_EMIT notice(ConnectionNotice::reconnecting, retrying.text());
    std::chrono::milliseconds pause = m_timings.retryPauseFirst;
    while (m_session.resume(turn)) {
        m_problem = retrying;
        notify();
        m_retryWake->reset();
        co_await m_retryWake->wait(jittered(pause, 20));
        pause = std::min(pause * 2, m_timings.retryPauseMax);
        if (!m_session.owns(turn))
            break;
        // Every other node failed as well: the stalling ones get another chance.
        m_stalledNodes.clear();
        if (co_await establish(turn))
            break;
    }
}

void VpnController::startExitTracking()
{
    if (!balancedMode()) {
        stopExitTracking();
        return;
    }
    // A new connection: what the last one showed is not known to hold.
    stopExitTracking();
    const quint64 generation = m_exitGeneration;
    QTimer::singleShot(m_timings.exitFirstCheck, this, [this, generation] { launch(detectExit(generation)); });
    if (!m_exitTimer) {
        m_exitTimer = new QTimer(this);
        QObject::connect(m_exitTimer, &QTimer::timeout, this, [this] { launch(detectExit(m_exitGeneration)); });
    }
    m_exitTimer->start(m_timings.exitCheckPeriod);
}

void VpnController::stopExitTracking()
{
    ++m_exitGeneration;
    if (m_exitTimer)
        m_exitTimer->stop();
    m_pendingExitUri.reset();
    m_pendingExitHits = 0;
    m_exitNode.reset();
}

QCoro::Task<> VpnController::detectExit(quint64 generation)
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
    const std::optional<VlessLink> node = ExitIpService::matchNode(m_links, *ip);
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
    notify();
}

void VpnController::select(const VlessLink &link)
{
    m_selected = link;
    launch(m_store.saveSelectedUri(link.uri()));
    if (m_autoFailover) {
        m_autoFailover = false;
        launch(m_store.setAutoFailover(false));
    }
    stopExitTracking();
    notify();
}

QCoro::Task<> VpnController::selectLocation(VlessLink link)
{
    select(link);
    co_await reapplyLiveTunnel();
}

QCoro::Task<> VpnController::setAutoFailover(bool value)
{
    m_autoFailover = value;
    co_await m_store.setAutoFailover(value);
    if (value) {
        m_selected.reset();
        co_await m_store.saveSelectedUri(QString());
    }
    notify();
    co_await reapplyLiveTunnel();
}

QCoro::Task<> VpnController::restoreSelection()
{
    if (m_links.isEmpty()) {
        m_selected.reset();
        co_return;
    }
    QString wanted;
    if (m_selected)
        wanted = m_selected->uri();
    else
        wanted = (co_await m_store.selectedUri()).value_or(QString());
    for (const VlessLink &link : std::as_const(m_links)) {
        if (link.uri() == wanted) {
            m_selected = link;
            co_return;
        }
    }
    // Automatic choice picks for itself: a node forced on it here would be
    // connected to the moment the user switches automatic choice off.
    if (m_autoFailover)
        m_selected.reset();
    else
        m_selected = m_links.first();
}

QCoro::Task<> VpnController::reapplyLiveTunnel()
{
    using Phase = ConnectionSession::Phase;
    if (busy() || status() != VpnStatus::connected || !(balancedMode() || m_selected))
        co_return;
    // Held by the restart, the engine's stop in between is no drop to fail over from.
    const ConnectionSession::Turn turn = m_session.begin(Phase::reapplying, ConnectionSession::Holder::user);
    if (m_stableTimer)
        m_stableTimer->stop();
    notify();
    bool ok = false;
    try {
        const bool ruRouting = co_await m_store.ruDomainRouting();
        const QStringList domains = co_await directDomains();
        if (balancedMode()) {
            m_candidates = m_links;
            ok = co_await connectBalancedAndConfirm(m_links, ruRouting, domains);
        } else {
            m_candidates = {*m_selected};
            ok = co_await connectAndConfirm(*m_selected, ruRouting, domains);
        }
        if (ok)
            onConnected();
        else
            m_problem = QRION_PROBLEM(reapplyFailed, QStringLiteral("the restarted tunnel was not confirmed"));
    } catch (...) {
        m_problem = QRION_PROBLEM(reapplyError, std::current_exception());
    }
    m_session.finish(turn, ok ? Phase::connected : Phase::failed);
    notify();
}

QCoro::Task<> VpnController::probeNodes()
{
    if (m_links.isEmpty() || m_probing)
        co_return;
    m_probing = true;
    notify();
    try {
        m_probeResults = co_await m_probe.rank(m_links);
    } catch (...) {
        // The previous ranking stays on screen.
        qCInfo(lcController).noquote() << "node probe failed:" << Problem::detailOf(std::current_exception());
    }
    m_probing = false;
    notify();
}

void VpnController::maybeReportTelemetry()
{
    if (m_links.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_lastTelemetryAt && m_lastTelemetryAt->msecsTo(now) < m_timings.telemetryInterval.count())
        return;
    m_lastTelemetryAt = now;
    launch(m_telemetry->reportFor(m_links));
}

QCoro::Task<> VpnController::setKillSwitch(bool value)
{
    co_await m_store.setKillSwitch(value);
    co_await m_tunnel->applyKillSwitch(value);
}

} // namespace qrion
