#include "state/connection_session.h"

#include "util/announce_change.h"
#include "util/log_categories.h"

#include "config/app_config.h"
#include "util/pause.h"
#include "platform/platform_error.h"
#include "state/connection_confirmation.h"
#include "state/power_rule.h"
#include "tunnel/tunnel_failure.h"

namespace qrion {
namespace {

bool isStuckPermissionRequest(const PlatformError &e)
{
    return e.code() == QLatin1String("ALREADY_ACTIVE") || e.code() == QLatin1String("NO_ACTIVITY");
}

std::optional<QString> uriOf(const std::optional<NodeLink> &link)
{
    return link ? std::optional<QString>(link->uri()) : std::nullopt;
}

QVariant forQml(const std::optional<NodeLink> &link)
{
    return link ? QVariant::fromValue(*link) : QVariant();
}

} // namespace

ConnectionSession::ConnectionSession(SessionHost &host, std::unique_ptr<VpnTunnel> tunnel, SecureStore &store,
                                     NodeProbe &probe, NativeBridge &bridge, const Timings &timings, QObject *parent)
    : QObject(parent),
      m_host(host),
      m_tunnel(std::move(tunnel)),
      m_store(store),
      m_probe(probe),
      m_bridge(bridge),
      m_timings(timings)
{
    m_retryWake = new SignalLatch(this);
    QObject::connect(&m_phase, &SessionPhase::phaseChanged, this, [this](Phase previous) {
        // The exit belongs to the connection it was seen on: whatever ends
        // or replaces that connection, the next one finds it anew.
        if (status() != VpnStatus::connected)
            stopExitTracking();
        Q_EMIT phaseChanged(previous);
    });
    watchHealth();
}

ConnectionSession::~ConnectionSession()
{
    dispose();
}

QCoro::Task<> ConnectionSession::attach()
{
    if (!m_listening) {
        m_tunnel->onStatus(this, [this](VpnStatus status) { onStatus(status); });
        m_tunnel->onStats(this, [this](const VpnStats &stats) { onStats(stats); });
        m_listening = true;
    }
    m_phase.adopt(m_tunnel->currentStatus());
    if (m_bridge.consumeStartupDisconnect())
        co_await disconnect();
    else if (status() == VpnStatus::disconnected)
        m_bridge.moveToBackground();
    pushWidgetState();
}

QCoro::Task<> ConnectionSession::loadChoiceMode()
{
    m_autoFailover = co_await m_store.autoFailover();
}

void ConnectionSession::dispose()
{
    if (m_stableTimer)
        m_stableTimer->stop();
    if (m_exitTimer)
        m_exitTimer->stop();
    m_health->stop();
    m_networkSettle->stop();
    m_resumeSettle->stop();
    m_phase.interrupt();
    wakeRetries();
}

void ConnectionSession::setSpeedsWanted(bool wanted)
{
    if (speedsWanted() == wanted)
        return;
    m_tunnel->setStatsWanted(VpnTunnel::StatsConsumer::speeds, wanted);
    Q_EMIT speedsWantedChanged();
}

std::optional<QString> ConnectionSession::selectedUri() const
{
    return uriOf(m_selected);
}

bool ConnectionSession::trafficBlocked() const
{
    return m_tunnel->holdsBlock() && m_tunnel->currentStatus() != VpnStatus::connected;
}

void ConnectionSession::announce()
{
    // Checked at every announcement, so that no screen ever shows a plain
    // stop while the block holds, whichever path left it.
    reflectBlock();
    Announced &shown = m_announced;
    announceChange(this, shown.status, status(), &ConnectionSession::statusChanged);
    announceChange(this, shown.stats, m_stats, &ConnectionSession::statsChanged);
    announceChange(this, shown.selected, selectedUri(), &ConnectionSession::selectedChanged);
    announceChange(this, shown.exitNode, uriOf(m_exitNode), &ConnectionSession::exitNodeChanged);
    announceChange(this, shown.autoFailover, m_autoFailover, &ConnectionSession::autoFailoverChanged);
    announceChange(this, shown.busy, busy(), &ConnectionSession::busyChanged);
    announceChange(this, shown.trafficBlocked, trafficBlocked(), &ConnectionSession::trafficBlockedChanged);
}

void ConnectionSession::reflectBlock()
{
    if (m_phase.held())
        return;
    const std::optional<Problem> &shown = m_host.problem();
    if (trafficBlocked()) {
        if (phase() == Phase::idle)
            m_phase.settle(Phase::failed);
        if (phase() != Phase::failed)
            return;
        if (!shown || !shown->aboutConnection())
            m_host.showProblem(
                QRION_PROBLEM(trafficBlocked, QStringLiteral("no tunnel runs; the kill switch blocks traffic")));
        else if (!shown->trafficBlocked())
            m_host.showProblem(shown->withTrafficBlocked(true));
        return;
    }
    if (!shown || !shown->trafficBlocked())
        return;
    if (shown->kind() != Problem::Kind::trafficBlocked) {
        m_host.showProblem(shown->withTrafficBlocked(false));
        return;
    }
    // The block was all there was to tell: now nothing is held.
    m_host.showProblem(std::nullopt);
    if (phase() == Phase::failed)
        m_phase.settle(Phase::idle);
}

Problem ConnectionSession::retryingProblem() const
{
    return m_tunnel->holdsBlock()
        ? QRION_PROBLEM(retryingBlocked, QStringLiteral("no node answers; retrying, kill switch holds"))
        : QRION_PROBLEM(retrying, QStringLiteral("no node answers; retrying"));
}

void ConnectionSession::showFor(SessionPhase::Turn turn, Problem problem)
{
    if (m_phase.owns(turn))
        m_host.showProblem(std::move(problem));
    else
        qCInfo(lcController).noquote() << "not shown, the work was ended:" << problem.detail();
}

QmlOperation ConnectionSession::runConnect()
{
    return connect();
}

QmlOperation ConnectionSession::runDisconnect()
{
    return disconnect();
}

QmlOperation ConnectionSession::runPress()
{
    return press();
}

QmlOperation ConnectionSession::runSelectLocation(const QString &uri)
{
    if (const auto link = linkByUri(uri))
        return selectLocation(*link);
    return QmlOperation();
}

QmlOperation ConnectionSession::runSetAutoFailover(bool value)
{
    return setAutoFailover(value);
}

QmlOperation ConnectionSession::runSetKillSwitch(bool value)
{
    return setKillSwitch(value);
}

QmlOperation ConnectionSession::runReapplyLiveTunnel()
{
    return reapplyLiveTunnel();
}

QVariant ConnectionSession::selectedForQml() const
{
    return forQml(m_selected);
}

QVariant ConnectionSession::exitNodeForQml() const
{
    return forQml(m_exitNode);
}

std::optional<NodeLink> ConnectionSession::linkByUri(const QString &uri) const
{
    for (const NodeLink &link : m_host.links()) {
        if (link.uri() == uri)
            return link;
    }
    return std::nullopt;
}

void ConnectionSession::onStatus(VpnStatus status)
{
    const Phase previous = m_phase.phase();
    const bool held = m_phase.held();
    m_phase.follow(status);
    if (status == VpnStatus::connected) {
        m_host.showProblem(std::nullopt);
        onConnected();
        startExitTracking();
        if (std::exchange(m_networkChangedDuringStart, false))
            m_networkSettle->start();
    } else if (status == VpnStatus::disconnected) {
        m_stats = VpnStats::zero();
        m_bridge.moveToBackground();
        stopExitTracking();
        // Whoever holds the phase stopped the engine and reports the outcome.
        if (!held)
            onUnexpectedDrop(previous);
    }
    if (status == VpnStatus::connected)
        m_health->start();
    else
        m_health->stop();
    m_tunnel->setStatsWanted(VpnTunnel::StatsConsumer::health, status == VpnStatus::connected);
    pushWidgetState();
    m_host.notify();
}

void ConnectionSession::onStats(const VpnStats &stats)
{
    m_health->onStats(stats);
    // The freeze watch's slow samples go on while no window shows the
    // speeds; they stand still meanwhile, so nothing redraws for them.
    if (!speedsWanted())
        return;
    m_stats = stats;
    if (status() == VpnStatus::connected)
        m_host.notify();
}

void ConnectionSession::pushWidgetState()
{
    switch (status()) {
    case VpnStatus::connected:
        m_bridge.updateWidget(QStringLiteral("connected"));
        break;
    case VpnStatus::connecting:
    case VpnStatus::disconnecting:
        m_bridge.updateWidget(QStringLiteral("connecting"));
        break;
    default:
        m_bridge.updateWidget(QStringLiteral("disconnected"));
        break;
    }
}

QCoro::Task<> ConnectionSession::connect()
{
    if (busy())
        co_return;
    if (m_host.links().isEmpty()) {
        m_host.showProblem(QRION_PROBLEM(noSubscription, QStringLiteral("no nodes to connect to")));
        m_host.notify();
        co_return;
    }
    // Taking the session ends a retry loop's turn; the wake ends its pause.
    const SessionPhase::Turn turn = m_phase.begin(Phase::starting, SessionPhase::Holder::user);
    wakeRetries();
    m_host.showProblem(std::nullopt);
    m_failoverAttempts = 0;
    // A connect the user asks for tries every node again.
    m_unreachableNodes.clear();
    m_stalledNodes.clear();
    pushWidgetState();
    m_host.notify();

    bool ok = false;
    try {
        const bool permitted = co_await requestPermission();
        if (!permitted) {
            showFor(turn, QRION_PROBLEM(permissionRefused, QStringLiteral("tunnel permission refused")));
        } else {
            ok = co_await establish(turn);
            if (!ok && m_phase.owns(turn)) {
                co_await pauseFor(m_timings.confirmationRepeat);
                ok = co_await establish(turn);
            }
            if (!ok) {
                showFor(turn,
                        m_autoFailover && m_host.links().size() > 1
                            ? QRION_PROBLEM(noServerReached, QStringLiteral("no node confirmed the connection"))
                            : QRION_PROBLEM(connectFailed, QStringLiteral("the node did not confirm the connection")));
            }
        }
    } catch (const PlatformError &e) {
        if (e.code() == notElevatedCode)
            showFor(turn, QRION_PROBLEM(notElevated, std::current_exception()));
        else if (isStuckPermissionRequest(e))
            showFor(turn, QRION_PROBLEM(permissionStuck, std::current_exception()));
        else
            showFor(turn, QRION_PROBLEM(connectError, std::current_exception()));
    } catch (...) {
        showFor(turn, QRION_PROBLEM(connectError, std::current_exception()));
    }
    m_phase.finish(turn, ok ? Phase::connected : Phase::failed);
    m_host.notify();
}

QCoro::Task<bool> ConnectionSession::requestPermission()
{
    for (int request = 1;; ++request) {
        try {
            const bool granted = co_await m_tunnel->requestPermission();
            co_return granted;
        } catch (const PlatformError &e) {
            if (!isStuckPermissionRequest(e) || request >= m_timings.permissionRequests)
                throw;
        }
        co_await pauseFor(m_timings.permissionRetryPause);
    }
}

QCoro::Task<bool> ConnectionSession::establish(SessionPhase::Turn turn)
{
    co_await forgetRevivedNodes();
    bool ok = false;
    if (balancedMode()) {
        ok = co_await connectBalanced(turn);
    } else {
        m_candidates = buildCandidates();
        ok = co_await connectCandidatesFrom(turn);
    }
    co_return ok;
}

QList<NodeLink> ConnectionSession::buildCandidates() const
{
    // A node the user chose is theirs to give up; one automatic choice
    // settled on is passed over while it is known dead.
    if (m_selected)
        return m_autoFailover ? withoutUnreachable({*m_selected}) : QList<NodeLink>{*m_selected};
    return withoutUnreachable(m_host.links());
}

QCoro::Task<QStringList> ConnectionSession::directDomains()
{
    QStringList domains = AppConfig::instance().ruDirectDomains;
    domains += co_await m_store.customDomains();
    co_return domains;
}

QCoro::Task<bool> ConnectionSession::connectCandidatesFrom(SessionPhase::Turn turn)
{
    const bool ruRouting = co_await m_store.ruDomainRouting();
    const QStringList domains = co_await directDomains();
    const QList<NodeLink> candidates = m_candidates;
    for (const NodeLink &node : candidates) {
        // Someone else took the session: no further candidate is started.
        if (!m_phase.resume(turn))
            break;
        m_selected = node;
        m_host.launch(m_store.saveSelectedUri(node.uri()));
        m_host.notify();
        if (co_await connectAndConfirm(node, ruRouting, domains)) {
            m_phase.move(turn, Phase::connected);
            m_host.notify();
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<> ConnectionSession::abandonStart()
{
    // A start given up must not run on: the screen calls it failed, and a
    // later look at the engine (a retry) would take it, with its connected
    // time and its exit, for a new connection. An engine that reported the
    // failure itself has already stopped.
    const VpnStatus engine = m_tunnel->currentStatus();
    if (engine != VpnStatus::connecting && engine != VpnStatus::connected)
        co_return;
    try {
        // The client gives the start up: an engaged kill switch stays.
        co_await m_tunnel->stopKeepingKillSwitch();
    } catch (...) {
        // The next start replaces whatever is left.
        qCWarning(lcController).noquote()
            << "stopping an unconfirmed start failed:" << Problem::detailOf(std::current_exception());
    }
}

QCoro::Task<bool> ConnectionSession::connectAndConfirm(NodeLink link, bool ruRouting, QStringList domains)
{
    // Named rather than a temporary of the awaited call: GCC 12 destroys a
    // capturing temporary there twice.
    std::function<QCoro::Task<>()> start = [=, this] { return m_tunnel->connect(link.uri(), ruRouting, domains); };
    const bool confirmed = co_await startAndConfirm(std::move(start), QStringLiteral("node start"));
    co_return confirmed;
}

QCoro::Task<bool> ConnectionSession::startAndConfirm(std::function<QCoro::Task<>()> start, QString what)
{
    ConnectionConfirmation confirmation(*m_tunnel);
    std::exception_ptr machineFailure;
    try {
        co_await start();
        confirmation.markStarted();
        if (co_await confirmation.result(m_timings.confirmation))
            co_return true;
    } catch (const TunnelFailure &) {
        machineFailure = std::current_exception();
    } catch (...) {
        // The engine's own reason is not shown: the next candidate is tried.
        qCInfo(lcController).noquote() << what << "failed:" << Problem::detailOf(std::current_exception());
    }
    co_await abandonStart();
    if (machineFailure)
        std::rethrow_exception(machineFailure);
    co_return false;
}

QCoro::Task<bool> ConnectionSession::connectBalanced(SessionPhase::Turn turn)
{
    const bool ruRouting = co_await m_store.ruDomainRouting();
    const QStringList domains = co_await directDomains();
    m_selected.reset();
    m_candidates = m_host.links();
    if (!m_phase.resume(turn))
        co_return false;
    m_host.notify();
    // Nodes the health check found dead stay out while they stay dead.
    const QList<NodeLink> links = withoutUnreachable(m_host.links());
    if (links.isEmpty())
        co_return false;
    const bool ok = co_await connectBalancedAndConfirm(links, ruRouting, domains);
    if (ok) {
        m_phase.move(turn, Phase::connected);
        m_host.notify();
    }
    co_return ok;
}

QCoro::Task<bool> ConnectionSession::connectBalancedAndConfirm(QList<NodeLink> links, bool ruRouting,
                                                               QStringList domains)
{
    std::function<QCoro::Task<>()> start = [=, this] {
        return m_tunnel->connectBalanced(NodeLink::uris(links + m_host.balancerOnlyLinks()), ruRouting, domains);
    };
    const bool confirmed = co_await startAndConfirm(std::move(start), QStringLiteral("balanced start"));
    co_return confirmed;
}

void ConnectionSession::onConnected()
{
    if (!m_stableTimer) {
        m_stableTimer = new QTimer(this);
        m_stableTimer->setSingleShot(true);
        QObject::connect(m_stableTimer, &QTimer::timeout, this, [this] { m_failoverAttempts = 0; });
    }
    m_stableTimer->start(m_timings.stableConnection);
}

QCoro::Task<> ConnectionSession::disconnect()
{
    if (phase() == Phase::stopping && m_phase.heldByUser())
        co_return;
    try {
        co_await stopTunnel();
    } catch (...) {
        m_host.showProblem(QRION_PROBLEM(disconnectError, std::current_exception()));
        m_host.notify();
    }
}

QCoro::Task<> ConnectionSession::stopTunnel()
{
    // Taking the session ends a failover's or retry loop's turn.
    const SessionPhase::Turn turn = m_phase.begin(Phase::stopping, SessionPhase::Holder::user);
    wakeRetries();
    // What the ended work showed ends with it.
    if (const std::optional<Problem> &shown = m_host.problem(); shown && shown->aboutConnection())
        m_host.showProblem(std::nullopt);
    if (m_stableTimer)
        m_stableTimer->stop();
    m_failoverAttempts = 0;
    m_host.notify();
    std::exception_ptr failure;
    try {
        co_await m_tunnel->disconnect();
    } catch (...) {
        failure = std::current_exception();
    }
    m_bridge.moveToBackground();
    // Where the engine ended up is where the session stands.
    m_phase.release(turn);
    m_phase.follow(m_tunnel->currentStatus());
    m_host.notify();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ConnectionSession::press()
{
    switch (PowerRule::actionFor(phase(), trafficBlocked())) {
    case PowerRule::Action::connect:
        co_await connect();
        break;
    case PowerRule::Action::disconnect:
        co_await disconnect();
        break;
    case PowerRule::Action::none:
        break;
    }
}

} // namespace qrion
