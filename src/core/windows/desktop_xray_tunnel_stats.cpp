// Traffic statistics: the core's counters read once a period and turned
// into speeds and the connected time.
#include "windows/desktop_xray_tunnel.h"

#include "windows/system_tool.h"
#include "windows/xray_desktop_config.h"

#include <QLoggingCategory>
#include <QTimer>

#include <cmath>
#include <limits>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcStats, "qrion.stats", QtInfoMsg)

} // namespace

QString DesktopXrayTunnel::formatDuration(std::chrono::milliseconds duration)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    const auto field = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return field(seconds / 3600) + QLatin1Char(':') + field(seconds / 60 % 60) + QLatin1Char(':') + field(seconds % 60);
}

std::optional<qint64> DesktopXrayTunnel::speed(qint64 previous, qint64 current, qint64 intervalMs)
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

void DesktopXrayTunnel::startStatsPolling(QString xrayPath)
{
    m_connectedSince = Clock::now();
    m_lastSampleAt.reset();
    m_lastUplink = 0;
    m_lastDownlink = 0;
    if (m_statsTimer) {
        m_statsTimer->stop();
        m_statsTimer->deleteLater();
    }
    const quint64 generation = ++m_statsGeneration;
    auto *timer = new QTimer(this);
    QObject::connect(timer, &QTimer::timeout, this, [this, xrayPath, generation] {
        // Samples may overlap when a query is slow; each runs on its own.
        QCoro::connect(sampleStats(xrayPath, generation), this, [] {});
    });
    timer->start(m_timings.statsPeriod);
    m_statsTimer = timer;
}

void DesktopXrayTunnel::stopStatsPolling()
{
    // Stopped at once: a tick still due before the deletion would start a
    // query after the stop.
    if (m_statsTimer) {
        m_statsTimer->stop();
        m_statsTimer->deleteLater();
    }
    m_statsTimer = nullptr;
    ++m_statsGeneration;
    m_connectedSince.reset();
    m_lastSampleAt.reset();
    reportStats(VpnStats::zero());
}

QCoro::Task<> DesktopXrayTunnel::sampleStats(QString xrayPath, quint64 generation)
{
    if (!m_core || generation != m_statsGeneration)
        co_return;
    QPointer<DesktopXrayTunnel> self(this);
    SystemTool::Result result;
    try {
        const QStringList args{"api", "statsquery", "--server=127.0.0.1:10810"};
        result = co_await SystemTool::runFile(xrayPath, args, m_timings.statsQueryLimit,
                                              SystemTool::Logging::failuresOnly);
    } catch (const std::exception &error) {
        qCDebug(lcStats) << "stats query failed:" << error.what();
        co_return;
    }
    // A sample that outlived its polling run would report speeds after the
    // zero of the stop.
    if (!self || generation != m_statsGeneration || result.exitCode != 0)
        co_return;

    const auto [uplink, downlink] = XrayDesktopConfig::parseStatsTraffic(result.out.toUtf8());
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
    reportStats(VpnStats(upSpeed, downSpeed, formatDuration(connected)));
}

} // namespace qrion
