#pragma once

#include "config/app_config.h"
#include "windows/tunnel_timings.h"
#include "tunnel/vpn_tunnel.h"

#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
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
class DesktopXrayTunnel : public VpnTunnel {
    Q_OBJECT
public:
    // Reads the stored kill-switch flag; nothing when it cannot be read.
    using KillSwitchQuery = std::function<QCoro::Task<std::optional<bool>>()>;

    explicit DesktopXrayTunnel(KillSwitchQuery killSwitchEnabled, AppConfig config = AppConfig::instance(),
                               TunnelTimings timings = {}, QObject *parent = nullptr);
    ~DesktopXrayTunnel() override;

    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<> connect(QString link, bool ruRouting, QStringList domains) override;
    QCoro::Task<> connectBalanced(QStringList links, bool ruRouting, QStringList domains) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> applyKillSwitch(bool enabled) override;
    QCoro::Task<int> measureDelay(QString link) override;
    QCoro::Task<bool> checkHealth() override;
    QCoro::Task<bool> repinRoutes() override;

    // The connected time as hours:minutes:seconds, hours not wrapped, every
    // field at least two digits.
    static QString formatDuration(std::chrono::milliseconds duration);
    // Bytes per second between two counter readings `intervalMs` apart,
    // rounded half away from zero, never negative; 0 without a positive
    // interval; nothing when the result does not fit.
    static std::optional<qint64> speed(qint64 previous, qint64 current, qint64 intervalMs);

    // Where the core executable is looked for, in order.
    QStringList coreCandidates() const;

private:
    using Clock = std::chrono::steady_clock;

    QCoro::Task<> startCore(QString config);
    QCoro::Task<> stopCore();
    QCoro::Task<> teardownTun();
    QCoro::Task<std::pair<QString, QStringList>> pinNodeAddresses(QString config);
    QString resolveXray() const;
    void onCoreExit(QProcess *process);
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
