#include "state/tunnel_health_monitor.h"

#include "util/jitter.h"
#include "util/pause.h"
#include "util/log_categories.h"

#include <QPointer>
#include <QTimer>

namespace qrion {

TunnelHealthMonitor::TunnelHealthMonitor(Check check, Check throughput, Launch launch, Timings timings, QObject *parent)
    : QObject(parent),
      m_check(std::move(check)),
      m_throughput(std::move(throughput)),
      m_launch(std::move(launch)),
      m_timings(timings)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // A little late costs nothing and lets the system bundle wake-ups.
    m_timer->setTimerType(Qt::CoarseTimer);
    QObject::connect(m_timer, &QTimer::timeout, this, &TunnelHealthMonitor::checkNow);
}

void TunnelHealthMonitor::start()
{
    if (m_watching)
        return;
    m_watching = true;
    ++m_generation;
    m_running = false;
    m_stallSince.reset();
    scheduleNext();
}

void TunnelHealthMonitor::stop()
{
    if (!m_watching)
        return;
    m_watching = false;
    ++m_generation;
    m_running = false;
    m_stallSince.reset();
    m_timer->stop();
}

void TunnelHealthMonitor::checkNow()
{
    look(false);
}

void TunnelHealthMonitor::look(bool suspected)
{
    if (!m_watching || m_running)
        return;
    m_running = true;
    m_stallSince.reset();
    m_launch(run(m_generation, suspected));
}

void TunnelHealthMonitor::scheduleNext()
{
    // No fixed interval: probes at a steady beat are a pattern an observer
    // can pick out.
    m_timer->start(jittered(m_timings.healthPeriod, 30));
}

void TunnelHealthMonitor::onStats(const VpnStats &stats)
{
    if (!m_watching || m_running)
        return;
    // Anything coming back clears the suspicion; an idle tunnel (nothing
    // either way) neither starts nor clears it.
    if (stats.downSpeed() > 0) {
        m_stallSince.reset();
        return;
    }
    if (stats.upSpeed() <= 0)
        return;
    const Clock::time_point now = Clock::now();
    if (!m_stallSince)
        m_stallSince = now;
    else if (now - *m_stallSince >= m_timings.healthStall)
        look(true);
}

QCoro::Task<> TunnelHealthMonitor::run(quint64 generation, bool suspected)
{
    QPointer<TunnelHealthMonitor> self(this);
    const auto current = [&self, generation] { return self && self->m_generation == generation; };
    for (int failures = 1;; ++failures) {
        const bool passed = co_await m_check();
        if (!current())
            co_return;
        Q_EMIT checked(passed);
        if (!current())
            co_return;
        if (passed)
            break;
        qCInfo(lcHealth) << "health check failed" << failures << "of" << m_timings.healthFailures;
        if (failures >= m_timings.healthFailures) {
            m_running = false;
            scheduleNext();
            Q_EMIT failing();
            co_return;
        }
        co_await pauseFor(m_timings.healthRetryPause);
        if (!current())
            co_return;
    }
    // The node answers the small check; whether it also carries more than
    // the first kilobytes is asked only when the traffic looked stalled.
    bool carries = true;
    // One failed download is no verdict (a rate limit at the probe's host,
    // a slow uplink): a second, on a connection of its own, has to fail too.
    for (int probe = 1; suspected && probe <= 2; ++probe) {
        if (probe > 1) {
            co_await pauseFor(m_timings.healthRetryPause);
            if (!current())
                co_return;
        }
        carries = co_await m_throughput();
        if (!current())
            co_return;
        qCInfo(lcHealth) << "stalled traffic; larger probe" << probe << (carries ? "passed" : "failed");
        if (carries)
            break;
    }
    m_running = false;
    // The next regular look counts from this one.
    scheduleNext();
    if (!carries)
        Q_EMIT frozen();
}

} // namespace qrion
