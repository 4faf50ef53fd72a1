#pragma once

#include "state/timings.h"
#include "tunnel/vpn_stats.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace qrion {

// Watches a connected tunnel: runs the health check every
// `Timings::healthPeriod`, at once on `checkNow()`, and when the traffic
// samples show bytes going out and none coming back for
// `Timings::healthStall`. A failed check is repeated right away, up to
// `Timings::healthFailures` checks in a row; when all of them fail it
// reports `failing()`. Only one run of checks is under way at a time.
class TunnelHealthMonitor : public QObject {
    Q_OBJECT
public:
    using Check = std::function<QCoro::Task<bool>()>;
    // Runs work nobody waits for (the controller's launch).
    using Launch = std::function<void(QCoro::Task<>)>;

    TunnelHealthMonitor(Check check, Launch launch, Timings timings, QObject *parent = nullptr);

    // From a connected tunnel on; `stop` ends the watch, and a run under
    // way reports nothing.
    void start();
    void stop();
    bool watching() const { return m_watching; }
    // A look now (network change, wake from sleep); nothing while not
    // watching or while a run is under way.
    void checkNow();
    void onStats(const VpnStats &stats);

Q_SIGNALS:
    // Every check's outcome.
    void checked(bool passed);
    void failing();

private:
    using Clock = std::chrono::steady_clock;

    QCoro::Task<> run(quint64 generation);

    Check m_check;
    Launch m_launch;
    Timings m_timings;
    QTimer *m_timer = nullptr;
    bool m_watching = false;
    bool m_running = false;
    // Counts watches, so a run that ends after its watch did reports nothing.
    quint64 m_generation = 0;
    std::optional<Clock::time_point> m_stallSince;
};

} // namespace qrion
