#pragma once

#include "config/app_config.h"
#include "net/doh_resolver.h"
#include "net/grpc_client.h"
#include "util/async_mutex.h"
#include "windows/desktop_route_repin.h"
#include "windows/ip_config.h"
#include "windows/local_port_chooser.h"
#include "core_config/local_proxy_account.h"
#include "windows/process_elevation.h"
#include "windows/firewall/filtering_platform.h"
#include "windows/route_record.h"
#include "windows/stats_sampler.h"
#include "windows/tunnel_timings.h"
#include "tunnel/vpn_tunnel.h"

#include <QPointer>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QProcess;

namespace qrion {

class DesktopTun;

// The Windows tunnel engine: turns node links into a core configuration,
// pins the nodes' addresses, runs the core, brings the adapter and its
// routes up, engages the firewall guards, polls traffic statistics and
// measures node latency through a temporary core.
//
// It owns its core process and adapter, and forgets
// each (clears the field) before stopping it, so a core it stops itself
// never reports `disconnected`.
//
// Whatever changes the machine (a start, a stop, the teardown after the
// core died, a kill-switch change, the start-up clean-up) runs one at a
// time, in the order asked. A stop or a newer start does not wait for a
// start in flight: it makes that start give up at its next step, undoing
// what it did, so `connected` is reported only by the latest start and only
// with its core alive.
class DesktopXrayTunnel : public VpnTunnel {
    Q_OBJECT
public:
    // Reads the stored kill-switch flag (nothing when it was never set);
    // fails when the flag cannot be read.
    using KillSwitchQuery = std::function<QCoro::Task<std::optional<bool>>()>;
    // The address to pin for a node's host name; empty when there is none.
    using NameLookup = std::function<QCoro::Task<QString>(QString name)>;

    explicit DesktopXrayTunnel(KillSwitchQuery killSwitchEnabled, AppConfig config = AppConfig::instance(),
                               TunnelTimings timings = {}, QObject *parent = nullptr);
    ~DesktopXrayTunnel() override;

    // Refuses at once, before any tool runs, when the process lacks
    // administrator rights.
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<> connect(QString link, bool ruRouting, QStringList domains) override;
    QCoro::Task<> connectBalanced(QStringList links, bool ruRouting, QStringList domains) override;
    QCoro::Task<> disconnect() override;
    // Stops like `disconnect`, but an engaged kill switch (and the leak
    // guards) keeps blocking until the next start or `disconnect`: for a
    // stop the user did not ask for.
    QCoro::Task<> stopKeepingKillSwitch() override;
    QCoro::Task<> applyKillSwitch(bool enabled) override;
    bool holdsBlock() const override { return m_killSwitchEngaged; }
    QCoro::Task<int> measureDelay(QString link) override;
    QCoro::Task<bool> checkHealth() override;
    QCoro::Task<bool> checkThroughput() override;
    QCoro::Task<bool> repinRoutes() override;

    // Undoes what an earlier run left behind (a crash, a power cut): the
    // routes in the route record, and every filter of ours (a kill switch held
    // across the crash). In turn with every other change.
    QCoro::Task<> removeLeftoverRules();
    // Takes the turn for `removeLeftoverRules` now, however much later it
    // starts: no start, stop or kill-switch change asked for meanwhile runs
    // before it (and has its rules removed by it). Only on a new tunnel.
    void reserveLeftoverRemoval();

    // Replaces the administrator-rights check (tests).
    void setElevationCheck(ProcessElevation::Check check) { m_isElevated = std::move(check); }
    // Replaces the check that a local port can be bound (tests).
    void setPortProbe(LocalPortChooser::Probe probe) { m_portProbe = std::move(probe); }
    // Replaces the system resolver (tests).
    void setSystemNameLookup(NameLookup lookup) { m_systemNameLookup = std::move(lookup); }
    // Where the record of the routes this client added is kept (RouteRecord's
    // default folder unless set).
    void setRouteRecordFolder(const QString &folder) { m_routeRecord = RouteRecord(folder); }

    // Where the core executable is looked for, in order.
    QStringList coreCandidates() const;
    // The local ports of the latest start's core, chosen just before it ran.
    LocalPorts localPorts() const { return m_ports; }
    // The credentials of the latest start's local proxies, made afresh for
    // each start.
    LocalProxyAccount localProxyAccount() const { return m_account; }

protected:
    void statsDemandChanged() override;

private:
    // The configuration stays a tree through every stage and is encoded
    // once, when the core is handed it.
    QCoro::Task<> startCore(nlohmann::ordered_json config);
    // Each of these runs only while holding `m_turn`.
    QCoro::Task<> runStart(nlohmann::ordered_json config, quint64 attempt);
    // An engaged kill switch holds through a stop that keeps it; the leak
    // guards hold while it does.
    QCoro::Task<> stopCore(bool keepKillSwitch = true);
    QCoro::Task<> stop(bool keepKillSwitch);
    // What this start lets through the guards: our own programs (the
    // client, the core, the bridge), the nodes and, once it is up, the
    // tunnel's interface.
    firewall::GuardPlan guardPlan(const QStringList &nodeAddresses, int tunnelInterface = 0) const;
    // Runs a change of the filters; a refusal fails the start with the
    // kill switch's own failure (none of the change holds).
    void changeFilters(const char *what, const std::function<void()> &change);
    // A change that must not fail the caller (a stop, a teardown): a
    // refusal is logged; false then.
    bool tryChangeFilters(const char *what, const std::function<void()> &change);
    void engageKillSwitch(const QStringList &nodeAddresses, int tunnelInterface = 0);
    void liftKillSwitch();
    void liftLeakGuards();
    QCoro::Task<> teardownTun();
    QCoro::Task<> teardownAfterExit();
    // Stops what the start `attempt` got running and fails if that start
    // has to give up: a stop or a newer start came (quietly), or its core
    // exited (with `error` and the core's last words).
    QCoro::Task<> giveUpIfEnded(quint64 attempt, std::shared_ptr<const QByteArray> coreOutput);
    // Makes the start in flight, if any, give up at its next step.
    void interruptStart();
    // The configuration with node names pinned to their addresses, and the
    // addresses that bypass the tunnel.
    QCoro::Task<std::pair<nlohmann::ordered_json, QStringList>> pinNodeAddresses(nlohmann::ordered_json config);
    // A node's address from the client's own DNS over HTTPS; empty when it
    // cannot be had.
    QCoro::Task<QString> ownResolverAddress(QString name);
    QString resolveXray() const;
    void onCoreExit(QProcess *process);
    void onBridgeExit(DesktopTun *tun);
    // The running tunnel went down by itself: stop polling, take the
    // adapter down in turn, report `disconnected`.
    void onTunnelDropped();
    // A core process that reads its configuration from standard input,
    // with the core folder as working directory and asset location.
    QProcess *startCoreProcess(const QString &xrayPath);
    // Starts it and hands it `config`.
    static void launchCore(QProcess &process, const QByteArray &config);
    QCoro::Task<> bringUpAdapter(QString xrayPath, QStringList nodeAddresses,
                                 std::optional<DesktopRouteRepin::Gateway> gateway);

    void startStatsPolling(QString xrayPath);
    void stopStatsPolling();
    // The sampling period the consumers that want samples ask for; nothing
    // while none does.
    std::optional<std::chrono::milliseconds> statsPeriod() const;
    // The running core's totals from its statistics service, or from its
    // own "api statsquery" when the service does not answer.
    QCoro::Task<std::optional<StatsSampler::Totals>> queryTraffic();

    QCoro::Task<int> measure(QString link, QString xrayPath);

    KillSwitchQuery m_killSwitchEnabled;
    AsyncMutex m_turn;
    // The turn reserved for the leftover removal, until it starts.
    std::optional<AsyncMutex::Guard> m_leftoverTurn;
    // Counts starts and stops: a start whose number is no longer the latest
    // has been stopped or replaced.
    quint64 m_attempt = 0;
    // Set from a start's launch of the core until it ends either way; a
    // core exit meanwhile is the start's to handle.
    bool m_starting = false;
    bool m_coreLostDuringStart = false;
    ProcessElevation::Check m_isElevated = &ProcessElevation::isElevated;
    std::shared_ptr<IpConfig> m_ipConfig = IpConfig::system();
    RouteRecord m_routeRecord;
    AppConfig m_config;
    TunnelTimings m_timings;
    NameLookup m_systemNameLookup;
    // Made on first use: only a held kill switch needs it.
    std::unique_ptr<DohResolver> m_ownResolver;
    LocalPortChooser::Probe m_portProbe = &LocalPortChooser::bindLoopback;
    LocalPorts m_ports;
    LocalProxyAccount m_account;
    QStringList m_bypassHosts;
    bool m_killSwitchEngaged = false;
    bool m_leakGuardsEngaged = false;
    // The core of the latest start, permitted through the guards with its
    // bridge.
    QString m_xrayPath;
    // Its leak guards vanish with the last owner; the start-up clean-up
    // shares it, as it may outlive the engine.
    std::shared_ptr<firewall::FilteringPlatform> m_firewall;
    QPointer<QProcess> m_core;
    QPointer<DesktopTun> m_tun;
    // The core polling samples, for the fallback query.
    QString m_statsXrayPath;
    // Keeps one connection to the running core's statistics service.
    GrpcClient m_statsService;
    StatsSampler m_sampler;
};

} // namespace qrion
