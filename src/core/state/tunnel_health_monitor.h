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

// Watches a connected tunnel: runs the health check about every
// `Timings::healthPeriod` (a random point within ±30 %, so the checks form
// no pattern an observer could pick out), at once on `checkNow()`, and when
// the traffic samples show bytes still going out after `Timings::healthStall`
// with none coming back. A failed check is repeated right away, up to
// `Timings::healthFailures` checks in a row; when all of them fail it
// reports `failing()`. A stall whose checks pass gets a larger probe, and
// a second one when it fails; two failed probes report `frozen()`: the node
// passes the first kilobytes of a connection and then holds it. Only one run of checks is under way at a
// time.
class TunnelHealthMonitor : public QObject {
    Q_OBJECT
public:
    using Check = std::function<QCoro::Task<bool>()>;
    // Runs work nobody waits for (the controller's launch).
    using Launch = std::function<void(QCoro::Task<>)>;

    TunnelHealthMonitor(Check check, Check throughput, Launch launch, Timings timings, QObject *parent = nullptr);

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
    void frozen();

private:
    using Clock = std::chrono::steady_clock;

    void look(bool suspected);
    QCoro::Task<> run(quint64 generation, bool suspected);
    void scheduleNext();

    Check m_check;
    Check m_throughput;
    Launch m_launch;
    Timings m_timings;
    QTimer *m_timer = nullptr;
    bool m_watching = false;
    bool m_running = false;
    // Counts watches, so a run that ends after its watch did reports nothing.
    quint64 m_generation = 0;
    // The first sample of bytes going out with none coming back since.
    std::optional<Clock::time_point> m_stallSince;
};

} // namespace qrion
