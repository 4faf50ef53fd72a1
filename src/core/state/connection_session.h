#pragma once

#include "platform/native_bridge.h"
#include "platform/network_change_watcher.h"
#include "platform/resume_watcher.h"
#include "state/connection_notice.h"
#include "state/problem.h"
#include "state/qml_operation.h"
#include "state/session_host.h"
#include "state/session_phase.h"
#include "state/timings.h"
#include "state/tunnel_health_monitor.h"
#include "storage/secure_store.h"
#include "subscription/node_link.h"
#include "tunnel/exit_ip_service.h"
#include "tunnel/node_probe.h"
#include "tunnel/vpn_stats.h"
#include "tunnel/vpn_tunnel.h"
#include "util/signal_latch.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qrion {

// The connection: it owns the tunnel and does everything that starts,
// confirms, keeps, replaces or stops it (the user's connect and stop, the
// node choice, failover and its retries, re-applying settings, exit
// tracking, the health watch and what its verdicts call for). Where it
// stands is one `Phase` with one writer, this session; the shown status and
// the "busy" guard derive from it. Which event leads from which phase to
// which, whether the kill switch's block holds there and which text shows:
// docs/connection-phases.md. The application object serves it the nodes
// and shows its problems (SessionHost). Screens read it as `Vpn.session`:
// each property has its own signal, sent by announce() only when its value
// really changed.
class ConnectionSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(qrion::SessionPhase::Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(qrion::VpnStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(qrion::VpnStats stats READ stats NOTIFY statsChanged)
    // Whether a window shows the speeds now. The tunnel samples its
    // statistics for them only while this holds, so `stats` stands still
    // meanwhile; true until the window says otherwise.
    Q_PROPERTY(bool speedsWanted READ speedsWanted WRITE setSpeedsWanted NOTIFY speedsWantedChanged)
    Q_PROPERTY(QVariant selected READ selectedForQml NOTIFY selectedChanged)
    Q_PROPERTY(QVariant exitNode READ exitNodeForQml NOTIFY exitNodeChanged)
    Q_PROPERTY(bool autoFailover READ autoFailover NOTIFY autoFailoverChanged)
    // An operation the user started runs: the user's own connect, stop or
    // account change waits for it.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // No tunnel carries traffic, and the kill switch's block still holds:
    // only the user's stop lifts it.
    Q_PROPERTY(bool trafficBlocked READ trafficBlocked NOTIFY trafficBlockedChanged)

public:
    using Phase = SessionPhase::Phase;

    ConnectionSession(SessionHost &host, std::unique_ptr<VpnTunnel> tunnel, SecureStore &store, NodeProbe &probe,
                      NativeBridge &bridge, const Timings &timings, QObject *parent = nullptr);
    ~ConnectionSession() override;

    Phase phase() const { return m_phase.phase(); }
    VpnStatus status() const { return m_phase.status(); }
    // The user's own connect, stop or re-apply runs, or an account operation.
    bool busy() const { return m_host.accountBusy() || m_phase.heldByUser(); }
    bool trafficBlocked() const;
    // Whether a stop has anything to end: work runs, a tunnel is up, or
    // the block holds.
    bool stopNeeded() const { return phase() != Phase::idle || m_tunnel->holdsBlock(); }
    const VpnStats &stats() const { return m_stats; }
    const std::optional<NodeLink> &selected() const { return m_selected; }
    // The chosen node's link text, the way screens tell nodes apart.
    std::optional<QString> selectedUri() const;
    // The node the traffic leaves through, as seen from outside.
    const std::optional<NodeLink> &exitNode() const { return m_exitNode; }
    bool autoFailover() const { return m_autoFailover; }
    bool speedsWanted() const { return m_tunnel->statsWanted(VpnTunnel::StatsConsumer::speeds); }
    void setSpeedsWanted(bool wanted);

    VpnTunnel &tunnel() const { return *m_tunnel; }
    TunnelHealthMonitor &health() const { return *m_health; }
    NetworkChangeWatcher &networkWatcher() const { return *m_networkWatcher; }
    ResumeWatcher &resumeWatcher() const { return *m_resumeWatcher; }

    // Starts following the engine (once) and takes its state as it is now.
    QCoro::Task<> attach();
    // Reads the stored node choice mode; throws when the settings cannot be read.
    QCoro::Task<> loadChoiceMode();
    // Ends every timer and whatever holds the phase.
    void dispose();

    QCoro::Task<> connect();
    // The user's stop: ends whatever runs (a start, a pause before an
    // attempt, an attempt, a re-apply) and lifts the block; ignored only
    // while a stop of the user's runs already.
    QCoro::Task<> disconnect();
    // The user's stop, failures passed on.
    QCoro::Task<> stopTunnel();
    // What a press of the power button or the tray item does now
    // (PowerRule): connect, stop, or nothing while a stop runs.
    QCoro::Task<> press();

    void select(const NodeLink &link);
    QCoro::Task<> selectLocation(NodeLink link);
    QCoro::Task<> setAutoFailover(bool value);
    QCoro::Task<> setKillSwitch(bool value);
    QCoro::Task<> reapplyLiveTunnel();
    // After the nodes changed: keeps the chosen node if it is still offered.
    QCoro::Task<> restoreSelection();
    void forgetSelection() { m_selected.reset(); }

    // Sends the signal of each property whose value changed since the last
    // announcement; the host's announcement sends these before its own.
    void announce();

    // QML entry points: each starts its operation and hands QML a task whose
    // then() runs when it ends. Nodes are named by their link text.
    Q_INVOKABLE QmlOperation runConnect();
    Q_INVOKABLE QmlOperation runDisconnect();
    Q_INVOKABLE QmlOperation runPress();
    Q_INVOKABLE QmlOperation runSelectLocation(const QString &uri);
    Q_INVOKABLE QmlOperation runSetAutoFailover(bool value);
    Q_INVOKABLE QmlOperation runSetKillSwitch(bool value);
    Q_INVOKABLE QmlOperation runReapplyLiveTunnel();

Q_SIGNALS:
    void phaseChanged(qrion::SessionPhase::Phase previous);
    void statusChanged();
    void statsChanged();
    void speedsWantedChanged();
    void selectedChanged();
    void exitNodeChanged();
    void autoFailoverChanged();
    void busyChanged();
    void trafficBlockedChanged();
    // Something happened to the connection that the user did not ask for
    // (or did not watch); `text` says it in the user's words.
    void notice(qrion::ConnectionNotice kind, const QString &text);

private:
    QVariant selectedForQml() const;
    QVariant exitNodeForQml() const;
    std::optional<NodeLink> linkByUri(const QString &uri) const;

    void onStatus(VpnStatus status);
    void onStats(const VpnStats &stats);
    void pushWidgetState();
    // Where nothing holds the phase and the engine still blocks traffic,
    // the phase is failed and the text says so; where the block is gone,
    // the text no longer claims it.
    void reflectBlock();
    // What a retrying round shows: with the block's sentence while the
    // block holds.
    Problem retryingProblem() const;
    // Shows `problem` only while `turn` is current: work ended on purpose
    // (a stop, a delete) shows no failure.
    void showFor(SessionPhase::Turn turn, Problem problem);

    // Connecting.
    QCoro::Task<bool> requestPermission();
    // Each takes the turn of the work that holds the phase, and gives up
    // once that turn is over.
    QCoro::Task<bool> establish(SessionPhase::Turn turn);
    QList<NodeLink> buildCandidates() const;
    QCoro::Task<bool> connectCandidatesFrom(SessionPhase::Turn turn);
    QCoro::Task<bool> connectAndConfirm(NodeLink link, bool ruRouting, QStringList domains);
    QCoro::Task<bool> connectBalanced(SessionPhase::Turn turn);
    QCoro::Task<bool> connectBalancedAndConfirm(QList<NodeLink> links, bool ruRouting, QStringList domains);
    // Runs one start of the engine and waits for its confirmation; false
    // when it was not confirmed, with nothing left running. A failure of the
    // machine rather than the node is thrown: no other node would fare better.
    QCoro::Task<bool> startAndConfirm(std::function<QCoro::Task<>()> start, QString what);
    QCoro::Task<QStringList> directDomains();
    // Stops what an unconfirmed start left running.
    QCoro::Task<> abandonStart();
    void onConnected();

    // Failover and exit tracking.
    bool balancedMode() const;
    void onUnexpectedDrop(Phase previous);
    QCoro::Task<> maybeFailover();
    // After a round in which every node failed: retries with a growing
    // pause until a node connects or someone else takes the phase; gives up
    // with the reason when the subscription no longer allows a connection.
    QCoro::Task<std::optional<Problem>> keepTrying(SessionPhase::Turn turn);
    // Wakes a retry loop's pause, so that a loop whose turn is over ends now.
    void wakeRetries();
    void startExitTracking();
    void stopExitTracking();
    QCoro::Task<> detectExit(quint64 generation);

    // Tunnel health: a tunnel that stopped carrying traffic, a changed
    // network, a wake from sleep.
    void watchHealth();
    void onNetworkChanged();
    QCoro::Task<> afterNetworkChange();
    void onResumed();
    bool recentlyWoke() const;
    bool healthVerdictUndisturbed() const;
    QCoro::Task<> confirmDrop();
    QCoro::Task<> confirmFreeze();
    // The node that carries the traffic now, as well as it can be told.
    QCoro::Task<std::optional<NodeLink>> carryingNode();
    QCoro::Task<> actOnFailedNode();
    // A stop the client decides: the engine ends, an engaged kill switch
    // stays, and the phase ends failed with `problem` shown.
    QCoro::Task<> stopByClient(ConnectionNotice kind, Problem problem);
    QCoro::Task<> forgetRevivedNodes();
    QList<NodeLink> withoutUnreachable(const QList<NodeLink> &links) const;

    SessionHost &m_host;
    std::unique_ptr<VpnTunnel> m_tunnel;
    SecureStore &m_store;
    NodeProbe &m_probe;
    NativeBridge &m_bridge;
    const Timings &m_timings;
    ExitIpService m_exitIp;

    SessionPhase m_phase;
    VpnStats m_stats = VpnStats::zero();
    std::optional<NodeLink> m_selected;
    bool m_autoFailover = true;
    bool m_listening = false;
    // The nodes the running connection was started with.
    QList<NodeLink> m_candidates;
    int m_failoverAttempts = 0;
    QTimer *m_stableTimer = nullptr;

    std::optional<NodeLink> m_exitNode;
    QTimer *m_exitTimer = nullptr;
    std::optional<QString> m_pendingExitUri;
    int m_pendingExitHits = 0;
    // Bumped whenever tracking starts or stops: an exit answer that arrives
    // after that belongs to a connection or choice that is gone.
    quint64 m_exitGeneration = 0;
    bool m_exitFetching = false;

    TunnelHealthMonitor *m_health = nullptr;
    std::unique_ptr<NetworkChangeWatcher> m_networkWatcher;
    std::unique_ptr<ResumeWatcher> m_resumeWatcher;
    QTimer *m_networkSettle = nullptr;
    // The network changed while a start ran: looked at once connected.
    bool m_networkChangedDuringStart = false;
    QTimer *m_resumeSettle = nullptr;
    std::optional<std::chrono::steady_clock::time_point> m_wokeAt;
    // Link texts of nodes the health check found dead: failover passes them
    // over while they stay dead.
    QSet<QString> m_unreachableNodes;
    // Found dead by the verdict that started the failover under way: not
    // revived within it.
    QSet<QString> m_foundDeadThisRound;
    // Nodes that stalled larger transfers: passed over until every other
    // node has failed too, or the user connects.
    QSet<QString> m_stalledNodes;
    // What the next failover shows while it runs.
    std::optional<Problem> m_failoverNotice;
    // Cuts a retry loop's pause short.
    SignalLatch *m_retryWake = nullptr;

    // The values as last announced, to tell real changes from rewrites.
    struct Announced {
        VpnStatus status = VpnStatus::disconnected;
        VpnStats stats = VpnStats::zero();
        std::optional<QString> selected;
        std::optional<QString> exitNode;
        bool autoFailover = true;
        bool busy = false;
        bool trafficBlocked = false;
    };
    Announced m_announced;
};

} // namespace qrion
