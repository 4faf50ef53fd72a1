#include "windows/stats_sampler.h"

#include <QPointer>

#include <cmath>

namespace qrion {

StatsSampler::StatsSampler(Query query, QObject *parent) : QObject(parent), m_query(std::move(query))
{
    QObject::connect(&m_timer, &QTimer::timeout, this, &StatsSampler::tick);
}

QString StatsSampler::formatDuration(std::chrono::milliseconds duration)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    const auto field = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return field(seconds / 3600) + QLatin1Char(':') + field(seconds / 60 % 60) + QLatin1Char(':') + field(seconds % 60);
}

std::optional<qint64> StatsSampler::speed(qint64 previous, qint64 current, qint64 intervalMs)
{
    if (intervalMs <= 0)
        return 0;
    // In floating point: counters far apart must not overflow.
    const double delta = static_cast<double>(current) - static_cast<double>(previous);
    const double perSecond = std::round(delta / (static_cast<double>(intervalMs) / 1000.0));
    if (!std::isfinite(perSecond) || perSecond >= 9.2e18)
        return std::nullopt;
    return perSecond < 0 ? 0 : static_cast<qint64>(perSecond);
}

void StatsSampler::start(std::optional<std::chrono::milliseconds> period)
{
    ++m_epoch;
    m_running = true;
    m_connectedSince = Clock::now();
    m_lastSampleAt.reset();
    m_lastUplink = 0;
    m_lastDownlink = 0;
    m_timer.stop();
    if (period)
        m_timer.start(*period);
}

void StatsSampler::setPeriod(std::optional<std::chrono::milliseconds> period)
{
    if (!m_running)
        return;
    const bool paused = !m_timer.isActive();
    if (!period) {
        if (paused)
            return;
        // Totals read after the pause are compared with fresh ones only: a
        // speed across it would be an average over the time away.
        m_timer.stop();
        ++m_epoch;
        m_lastSampleAt.reset();
        return;
    }
    if (!paused && m_timer.intervalAsDuration() == *period)
        return;
    m_timer.start(*period);
    if (paused)
        tick();
}

void StatsSampler::stop()
{
    m_timer.stop();
    ++m_epoch;
    m_running = false;
    m_connectedSince.reset();
    m_lastSampleAt.reset();
    Q_EMIT sampled(VpnStats::zero());
}

void StatsSampler::tick()
{
    if (m_inFlight)
        return;
    m_inFlight = true;
    QCoro::connect(sample(m_epoch), this, [] {});
}

QCoro::Task<> StatsSampler::sample(quint64 epoch)
{
    QPointer<StatsSampler> self(this);
    const std::optional<Totals> totals = co_await m_query();
    if (!self)
        co_return;
    m_inFlight = false;
    // A sample that outlived its run or a pause would report speeds after
    // the zero of the stop, or across the pause.
    if (!totals || epoch != m_epoch)
        co_return;

    const auto [uplink, downlink] = *totals;
    const Clock::time_point now = Clock::now();
    qint64 upSpeed = 0;
    qint64 downSpeed = 0;
    if (m_lastSampleAt) {
        const qint64 intervalMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_lastSampleAt).count();
        const auto up = speed(m_lastUplink, uplink, intervalMs);
        const auto down = speed(m_lastDownlink, downlink, intervalMs);
        if (!up || !down)
            co_return;
        upSpeed = *up;
        downSpeed = *down;
    }
    m_lastUplink = uplink;
    m_lastDownlink = downlink;
    m_lastSampleAt = now;
    const auto connected = m_connectedSince ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_connectedSince)
                                            : std::chrono::milliseconds(0);
    Q_EMIT sampled(VpnStats(upSpeed, downSpeed, formatDuration(connected)));
}

} // namespace qrion
