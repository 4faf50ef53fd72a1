#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace qrion {

// The messages of the core's statistics service, QueryStats:
//   QueryStatsRequest  { string pattern = 1; bool reset = 2; }
//   QueryStatsResponse { repeated Stat stat = 1; }
//   Stat               { string name = 1; int64 value = 2; }
// The same shapes in Xray ("xray.app.stats.command") and in v2ray
// ("v2ray.core.app.stats.command"); only the package name differs.
class StatsServiceMessage {
public:
    using Counter = std::pair<QByteArray, qint64>;

    StatsServiceMessage() = delete;

    // The service's full name in the Xray core.
    static constexpr const char *kXrayService = "xray.app.stats.command.StatsService";
    // The HTTP/2 path of QueryStats for a service's full name.
    static QByteArray queryPath(const QString &service);

    // Counters whose names contain `pattern` (every counter when it is
    // empty); `reset` zeroes them after reading.
    static QByteArray queryRequest(const QString &pattern, bool reset);
    // The counters of an answer, in its order; nothing when the message is
    // malformed. Fields it does not know are skipped, as protobuf does.
    static std::optional<QList<Counter>> queryResponse(QByteArrayView message);
};

} // namespace qrion
