#pragma once

#include "config/app_config.h"
#include "util/async_mutex.h"
#include "windows/process_elevation.h"
#include "windows/tunnel_timings.h"
#include "tunnel/vpn_tunnel.h"

#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QProcess;
class QTimer;

namespace qrion {

class DesktopTun;

// The Windows tunnel engine: turns node links into a core configuration,
// pins the nodes' addresses, runs the core, brings the adapter and its
// routes up, engages the firewall guards, polls traffic statistics and
// measures node latency through a temporary core.
//
// It owns its core process, configuration file and adapter, and forgets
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

    explicit DesktopXrayTunnel(KillSwitchQuery killSwitchEnabled, AppConfig config = AppConfig::instance(),
                               TunnelTimings timings = {}, QObject *parent = nullptr);
    ~DesktopXrayTunnel() override;

    // Refuses at once, before any tool runs, when the process lacks
    // administrator rights.
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<> connect(QString link, bool ruRouting, QStringList domains) override;
    QCoro::Task<> connectBalanced(QStringList links, bool ruRouting, QStringList domains) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> stopKeepingKillSwitch() override;
    QCoro::Task<> applyKillSwitch(bool enabled) override;
    QCoro::Task<int> measureDelay(QString link) override;
    QCoro::Task<bool> checkHealth() override;
    QCoro::Task<bool> checkThroughput() override;
    QCoro::Task<bool> repinRoutes() override;

    // Removes the kill-switch and IPv6 rules an earlier run left behind
    // (a crash, a power cut), in turn with every other firewall change.
    QCoro::Task<> removeLeftoverRules();

    // The connected time as hours:minutes:seconds, hours not wrapped, every
    // field at least two digits.
    static QString formatDuration(std::chrono::milliseconds duration);
    // Bytes per second between two counter readings `intervalMs` apart,
    // rounded half away from zero, never negative; 0 without a positive
    // interval; nothing when the result does not fit.
    static std::optional<qint64> speed(qint64 previous, qint64 current, qint64 intervalMs);

    // Replaces the administrator-rights check (tests).
    void setElevationCheck(ProcessElevation::Check check) { m_isElevated = std::move(check); }

    // Where the core executable is looked for, in order.
    QStringList coreCandidates() const;

private:
    using Clock = std::chrono::steady_clock;

    QCoro::Task<> startCore(QString config);
    // Each of these runs only while holding `m_turn`.
    QCoro::Task<> runStart(QString config, quint64 attempt);
    QCoro::Task<> stop(bool keepKillSwitch);
    QCoro::Task<> stopCore(bool keepKillSwitch = false);
    QCoro::Task<> teardownTun();
    QCoro::Task<> teardownAfterExit();
    // Stops what the start `attempt` got running and fails if that start
    // has to give up: a stop or a newer start came (quietly), or its core
    // exited (with `error` and the core's last words).
    QCoro::Task<> giveUpIfEnded(quint64 attempt, std::shared_ptr<const QByteArray> coreOutput);
    // Makes the start in flight, if any, give up at its next step.
    void interruptStart();
    QCoro::Task<std::pair<QString, QStringList>> pinNodeAddresses(QString config);
    QString resolveXray() const;
    void onCoreExit(QProcess *process);
    void onBridgeExit(DesktopTun *tun);
    // The running tunnel went down by itself: stop polling, take the
    // adapter down in turn, report `disconnected`.
    void onTunnelDropped();
    // Starts the core on a configuration file with the core folder as
    // working directory and asset location.
    QProcess *startCoreProcess(const QString &xrayPath, const QString &configPath);
    // Replaces `path` with `contents`, readable by the current user only.
    static void writeConfigFile(const QString &path, const QByteArray &contents);
    QCoro::Task<> bringUpAdapter(QString xrayPath, QStringList nodeAddresses);

    void startStatsPolling(QString xrayPath);
    void stopStatsPolling();
    QCoro::Task<> sampleStats(QString xrayPath, quint64 generation);

    QCoro::Task<int> measure(QString link, QString xrayPath);

    KillSwitchQuery m_killSwitchEnabled;
    AsyncMutex m_turn;
    // Counts starts and stops: a start whose number is no longer the latest
    // has been stopped or replaced.
    quint64 m_attempt = 0;
    // Set from a start's launch of the core until it ends either way; a
    // core exit meanwhile is the start's to handle.
    bool m_starting = false;
    bool m_coreLostDuringStart = false;
    ProcessElevation::Check m_isElevated = &ProcessElevation::isElevated;
    AppConfig m_config;
    TunnelTimings m_timings;
    QStringList m_bypassHosts;
    bool m_killSwitchEngaged = false;
    QPointer<QProcess> m_core;
    QString m_configFile;
    QPointer<DesktopTun> m_tun;
    QPointer<QTimer> m_statsTimer;
    // Counts polling runs, so a sample that finishes after its run was
    // stopped reports nothing.
    quint64 m_statsGeneration = 0;
    std::optional<Clock::time_point> m_connectedSince;
    std::optional<Clock::time_point> m_lastSampleAt;
    qint64 m_lastUplink = 0;
    qint64 m_lastDownlink = 0;
};

} // namespace qrion
