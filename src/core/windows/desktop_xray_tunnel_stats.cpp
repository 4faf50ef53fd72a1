// Traffic statistics: the core's counters, read from its statistics service
// while someone wants the speeds, turned into speeds and the connected time.
#include "windows/desktop_xray_tunnel.h"

#include "windows/stats_service_client.h"
#include "windows/stats_service_message.h"
#include "windows/system_tool.h"
#include "core_config/xray_desktop_config.h"

#include <QLoggingCategory>
#include <QProcess>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcStats, "qrion.stats", QtInfoMsg)

} // namespace

void DesktopXrayTunnel::startStatsPolling(QString xrayPath)
{
    m_statsXrayPath = std::move(xrayPath);
    m_sampler.start(statsPeriod());
}

void DesktopXrayTunnel::stopStatsPolling()
{
    m_sampler.stop();
}

void DesktopXrayTunnel::statsDemandChanged()
{
    m_sampler.setPeriod(statsPeriod());
}

std::optional<std::chrono::milliseconds> DesktopXrayTunnel::statsPeriod() const
{
    if (statsWanted(StatsConsumer::speeds))
        return m_timings.statsPeriod;
    if (statsWanted(StatsConsumer::health))
        return m_timings.healthStatsPeriod;
    return std::nullopt;
}

QCoro::Task<std::optional<StatsSampler::Totals>> DesktopXrayTunnel::queryTraffic()
{
    if (!m_core)
        co_return std::nullopt;
    const QString xrayPath = m_statsXrayPath;
    const std::chrono::milliseconds limit = m_timings.statsQueryLimit;
    QPointer<DesktopXrayTunnel> self(this);
    try {
        // Every counter, as "api statsquery" asks by default.
        co_return co_await StatsServiceClient::trafficTotals(m_statsService, QStringLiteral("127.0.0.1"), m_ports.api,
                                                             QString::fromLatin1(StatsServiceMessage::kXrayService), {},
                                                             limit, XrayDesktopConfig::kApiTag);
    } catch (const std::exception &error) {
        qCDebug(lcStats) << "statistics service failed:" << error.what();
    }
    if (!self || !self->m_core)
        co_return std::nullopt;
    // A core whose service does not answer over HTTP/2 may still answer its
    // own command line.
    SystemTool::Result result;
    try {
        const QStringList args{"api", "statsquery", QStringLiteral("--server=127.0.0.1:%1").arg(m_ports.api)};
        result = co_await SystemTool::runFile(xrayPath, args, limit, SystemTool::Logging::failuresOnly);
    } catch (const std::exception &error) {
        qCDebug(lcStats) << "stats query failed:" << error.what();
        co_return std::nullopt;
    }
    if (result.exitCode != 0)
        co_return std::nullopt;
    co_return XrayDesktopConfig::parseStatsTraffic(result.out.toUtf8(), XrayDesktopConfig::kApiTag);
}

} // namespace qrion
