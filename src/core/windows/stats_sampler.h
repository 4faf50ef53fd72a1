#pragma once

#include "tunnel/vpn_stats.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace qrion {

// Turns the core's running traffic totals into speeds and the connected
// time. One sample is in flight at a time: a tick that comes while the
// last query still runs is skipped. Without a period it does not sample at
// all; the connected time runs on regardless.
class StatsSampler : public QObject {
    Q_OBJECT
public:
    // (uplink, downlink) bytes since the core started.
    using Totals = std::pair<qint64, qint64>;
    // One reading of the totals; nothing when it failed.
    using Query = std::function<QCoro::Task<std::optional<Totals>>()>;

    explicit StatsSampler(Query query, QObject *parent = nullptr);

    // The connected time counts from now, the totals from zero; the first
    // sample comes one period later (none while there is no period).
    void start(std::optional<std::chrono::milliseconds> period);
    // Samples every `period` from now on, or with nothing pauses. Going
    // from a pause to a period samples at once; the speeds then come from
    // that sample and the next, never across the pause.
    void setPeriod(std::optional<std::chrono::milliseconds> period);
    // Ends sampling and reports the zero value; a sample in flight then
    // reports nothing.
    void stop();

    // The connected time as hours:minutes:seconds, hours not wrapped, every
    // field at least two digits.
    static QString formatDuration(std::chrono::milliseconds duration);
    // Bytes per second between two counter readings `intervalMs` apart,
    // rounded half away from zero, never negative; 0 without a positive
    // interval; nothing when the result does not fit.
    static std::optional<qint64> speed(qint64 previous, qint64 current, qint64 intervalMs);

Q_SIGNALS:
    void sampled(const qrion::VpnStats &stats);

private:
    using Clock = std::chrono::steady_clock;

    void tick();
    QCoro::Task<> sample(quint64 epoch);

    Query m_query;
    QTimer m_timer;
    bool m_running = false;
    bool m_inFlight = false;
    // Counts starts, stops and pauses: a sample from an earlier one
    // reports nothing.
    quint64 m_epoch = 0;
    std::optional<Clock::time_point> m_connectedSince;
    std::optional<Clock::time_point> m_lastSampleAt;
    qint64 m_lastUplink = 0;
    qint64 m_lastDownlink = 0;
};

} // namespace qrion
