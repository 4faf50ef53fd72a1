#include "windows/stats_service_client.h"

#include "net/grpc_client.h"
#include "windows/stats_service_message.h"
#include "core_config/xray_desktop_config.h"

#include <stdexcept>

namespace qrion {

QCoro::Task<std::pair<qint64, qint64>> StatsServiceClient::trafficTotals(GrpcClient &client, QString host, quint16 port,
                                                                         QString service, QString pattern,
                                                                         std::chrono::milliseconds limit,
                                                                         std::string_view skippedInbound)
{
    const QByteArray answer = co_await client.call(host, port, StatsServiceMessage::queryPath(service),
                                                   StatsServiceMessage::queryRequest(pattern, false), limit);
    const auto counters = StatsServiceMessage::queryResponse(answer);
    if (!counters)
        throw std::runtime_error("malformed statistics answer");
    co_return XrayDesktopConfig::sumTraffic(*counters, skippedInbound);
}

} // namespace qrion
