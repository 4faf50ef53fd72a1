#include "state/vpn_controller.h"

#include "util/log_categories.h"

#include "config/app_config.h"
#include "util/pause.h"
#include "backend/api_client.h"
#include "platform/platform_error.h"
#include "state/connection_confirmation.h"
#include "tunnel/tunnel_failure.h"

namespace qrion {
namespace {

bool isStuckPermissionRequest(const PlatformError &e)
{
    return e.code() == QLatin1String("ALREADY_ACTIVE") || e.code() == QLatin1String("NO_ACTIVITY");
}

QStringList linkTexts(const QList<VlessLink> &links)
{
    QStringList texts;
    texts.reserve(links.size());
    for (const VlessLink &link : links)
        texts << link.uri();
    return texts;
}

} // namespace

QCoro::Task<> VpnController::connect()
{
    using Phase = ConnectionSession::Phase;
    if (busy())
        co_return;
    if (m_links.isEmpty()) {
        m_problem = QRION_PROBLEM(noSubscription, QStringLiteral("no nodes to connect to"));
        notify();
        co_return;
    }
    // Taking the session ends a retry loop's turn; the wake ends its pause.
    const ConnectionSession::Turn turn = m_session.begin(Phase::starting, ConnectionSession::Holder::user);
    wakeRetries();
    m_problem.reset();
    m_failoverAttempts = 0;
    // A connect the user asks for tries every node again.
    m_unreachableNodes.clear();
    m_stalledNodes.clear();
    pushWidgetState();
    notify();

    bool ok = false;
    try {
        const bool permitted = co_await requestPermission();
        if (!permitted) {
            m_problem = QRION_PROBLEM(permissionRefused, QStringLiteral("tunnel permission refused"));
        } else {
            ok = co_await establish(turn);
            if (!ok && m_session.owns(turn)) {
                co_await pauseFor(m_timings.confirmationRepeat);
                ok = co_await establish(turn);
            }
            if (!ok) {
                m_problem = m_autoFailover && m_links.size() > 1
                                ? QRION_PROBLEM(noServerReached, QStringLiteral("no node confirmed the connection"))
                                : QRION_PROBLEM(connectFailed, QStringLiteral("the node did not confirm the connection"));
            }
        }
    } catch (const PlatformError &e) {
        if (e.code() == notElevatedCode)
            m_problem = QRION_PROBLEM(notElevated, std::current_exception());
        else if (isStuckPermissionRequest(e))
            m_problem = QRION_PROBLEM(permissionStuck, std::current_exception());
        else
            m_problem = QRION_PROBLEM(connectError, std::current_exception());
    } catch (...) {
        m_problem = QRION_PROBLEM(connectError, std::current_exception());
    }
    m_session.finish(turn, ok ? Phase::connected : Phase::failed);
    notify();
}

QCoro::Task<bool> VpnController::requestPermission()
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

QCoro::Task<bool> VpnController::establish(ConnectionSession::Turn turn)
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

QList<VlessLink> VpnController::buildCandidates() const
{
    // A node the user chose is theirs to give up; one automatic choice
    // settled on is passed over while it is known dead.
    if (m_selected)
        return m_autoFailover ? withoutUnreachable({*m_selected}) : QList<VlessLink>{*m_selected};
    return withoutUnreachable(m_links);
}

QCoro::Task<QStringList> VpnController::directDomains()
{
    QStringList domains = AppConfig::instance().ruDirectDomains;
    domains += co_await m_store.customDomains();
    co_return domains;
}

QCoro::Task<bool> VpnController::connectCandidatesFrom(ConnectionSession::Turn turn)
{
    const bool ruRouting = co_await m_store.ruDomainRouting();
    const QStringList domains = co_await directDomains();
    const QList<VlessLink> candidates = m_candidates;
    for (const VlessLink &node : candidates) {
        // Someone else took the session: no further candidate is started.
        if (!m_session.resume(turn))
            break;
        m_selected = node;
        launch(m_store.saveSelectedUri(node.uri()));
        notify();
        if (co_await connectAndConfirm(node, ruRouting, domains)) {
            m_session.move(turn, ConnectionSession::Phase::connected);
            notify();
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<> VpnController::abandonStart()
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
        qCWarning(lcController).noquote() << "stopping an unconfirmed start failed:"
                                          << Problem::detailOf(std::current_exception());
    }
}

QCoro::Task<bool> VpnController::connectAndConfirm(VlessLink link, bool ruRouting, QStringList domains)
{
    // Named rather than a temporary of the awaited call: GCC 12 destroys a
    // capturing temporary there twice.
    std::function<QCoro::Task<>()> start = [=, this] { return m_tunnel->connect(link.uri(), ruRouting, domains); };
    const bool confirmed = co_await startAndConfirm(std::move(start), QStringLiteral("node start"));
    co_return confirmed;
}

QCoro::Task<bool> VpnController::startAndConfirm(std::function<QCoro::Task<>()> start, QString what)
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

QCoro::Task<bool> VpnController::connectBalanced(ConnectionSession::Turn turn)
{
    const bool ruRouting = co_await m_store.ruDomainRouting();
    const QStringList domains = co_await directDomains();
    m_selected.reset();
    m_candidates = m_links;
    if (!m_session.resume(turn))
        co_return false;
    notify();
    // Nodes the health check found dead stay out while they stay dead.
    const QList<VlessLink> links = withoutUnreachable(m_links);
    if (links.isEmpty())
        co_return false;
    const bool ok = co_await connectBalancedAndConfirm(links, ruRouting, domains);
    if (ok) {
        m_session.move(turn, ConnectionSession::Phase::connected);
        notify();
    }
    co_return ok;
}

QCoro::Task<bool> VpnController::connectBalancedAndConfirm(QList<VlessLink> links, bool ruRouting,
                                                           QStringList domains)
{
    std::function<QCoro::Task<>()> start = [=, this] {
        return m_tunnel->connectBalanced(linkTexts(links) + m_ssLinks, ruRouting, domains);
    };
    const bool confirmed = co_await startAndConfirm(std::move(start), QStringLiteral("balanced start"));
    co_return confirmed;
}

void VpnController::onConnected()
{
    if (!m_stableTimer) {
        m_stableTimer = new QTimer(this);
        m_stableTimer->setSingleShot(true);
        QObject::connect(m_stableTimer, &QTimer::timeout, this, [this] { m_failoverAttempts = 0; });
    }
    m_stableTimer->start(m_timings.stableConnection);
}

QCoro::Task<> VpnController::disconnect()
{
    if (busy())
        co_return;
    try {
        co_await stopTunnel();
    } catch (...) {
        m_problem = QRION_PROBLEM(disconnectError, std::current_exception());
        notify();
    }
}

QCoro::Task<> VpnController::stopTunnel()
{
    // Taking the session ends a failover's or retry loop's turn.
    const ConnectionSession::Turn turn =
        m_session.begin(ConnectionSession::Phase::stopping, ConnectionSession::Holder::user);
    wakeRetries();
    if (m_stableTimer)
        m_stableTimer->stop();
    m_failoverAttempts = 0;
    notify();
    std::exception_ptr failure;
    try {
        co_await m_tunnel->disconnect();
    } catch (...) {
        failure = std::current_exception();
    }
    m_bridge.moveToBackground();
    // Where the engine ended up is where the session stands.
    m_session.release(turn);
    m_session.follow(m_tunnel->currentStatus());
    notify();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> VpnController::toggleConnection()
{
    for (int poll = 0; m_loading && poll < m_timings.startupPolls; ++poll) {
        co_await pauseFor(m_timings.startupPoll);
    }
    if (status() == VpnStatus::connected || status() == VpnStatus::connecting)
        co_await disconnect();
    else
        co_await connect();
}

} // namespace qrion
