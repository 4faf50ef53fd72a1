#pragma once

#include "tunnel/vpn_tunnel.h"

#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>

namespace qrion::testing {

// A scripted tunnel engine: records every call and reports whatever the
// test tells it to. By default a start reports connecting then connected,
// and a stop reports disconnecting then disconnected. The kill switch's
// block behaves as the engine's: a start engages it when the stored
// setting is on, the user's disconnect or switching it off lifts it, and it stays
// through a stop that keeps it and through a drop the test reports.
class FakeTunnel : public VpnTunnel {
    Q_OBJECT
public:
    using VpnTunnel::VpnTunnel;

    // Lets a test report a status or a stats sample as the engine would.
    void report(VpnStatus status) { reportStatus(status); }
    void report(const VpnStats &stats) { reportStats(stats); }

    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<> connect(QString link, bool ruRouting, QStringList domains) override;
    QCoro::Task<> connectBalanced(QStringList links, bool ruRouting, QStringList domains) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> stopKeepingKillSwitch() override;
    QCoro::Task<> applyKillSwitch(bool enabled) override;
    bool holdsBlock() const override { return blockEngaged; }
    QCoro::Task<int> measureDelay(QString link) override;
    QCoro::Task<bool> checkHealth() override;
    QCoro::Task<bool> checkThroughput() override;
    // Recorded only while a tunnel is up; moves nothing.
    QCoro::Task<bool> repinRoutes() override;

    // What happens on a start; replace to script failures or silence.
    std::function<void(FakeTunnel &, const QStringList &links)> onStart = [](FakeTunnel &t, const QStringList &) {
        t.report(VpnStatus::connecting);
        t.report(VpnStatus::connected);
    };
    // How long a start call takes after onStart ran; statuses reported by
    // onStart reach listeners during this time.
    std::chrono::milliseconds startDuration{0};
    // How long a stop takes between `disconnecting` and `disconnected`, for
    // both kinds of stop.
    std::chrono::milliseconds stopDuration{0};
    std::function<int(const QString &link)> delayFor = [](const QString &) { return 100; };
    // What the health check and the larger probe find; both are recorded
    // as calls only while a tunnel is up.
    bool healthy = true;
    bool carriesBulk = true;
    bool permission = true;
    // The stored kill-switch setting, as the engine reads it at a start.
    std::function<bool()> killSwitchSetting = [] { return false; };
    bool blockEngaged = false;
    // When set, the permission request fails with it instead.
    std::exception_ptr permissionFailure;

    QStringList calls;
    bool lastRuRouting = false;
    QStringList lastDomains;

private:
    QCoro::Task<> stop();
};

} // namespace qrion::testing
