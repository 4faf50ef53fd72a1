#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <string_view>
#include <utility>

namespace qrion {

class GrpcClient;

// Reads the running core's traffic totals from its statistics service,
// the same service "api statsquery" asks, without starting a process.
class StatsServiceClient {
public:
    StatsServiceClient() = delete;

    // (uplink, downlink) bytes summed over the inbounds whose counter names
    // contain `pattern` (all of them when it is empty), as
    // XrayDesktopConfig::sumTraffic counts them (without `skippedInbound`).
    // `service` is the service's
    // full name (the core's package differs between Xray and v2ray). Asks
    // through `client`, which keeps its connection for the next reading.
    // Fails (std::runtime_error) when the call fails or the answer is
    // malformed.
    static QCoro::Task<std::pair<qint64, qint64>> trafficTotals(GrpcClient &client, QString host, quint16 port,
                                                                QString service, QString pattern,
                                                                std::chrono::milliseconds limit,
                                                                std::string_view skippedInbound = {});
};

} // namespace qrion
