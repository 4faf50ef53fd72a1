#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <QString>
#include <QStringList>

#include "subscription/node_link.h"
#include "core_config/local_ports.h"
#include "core_config/local_proxy_account.h"

#include <nlohmann/json.hpp>

#include <string_view>
#include <utility>

namespace qrion {

// The parts of the core configuration only the Windows engine uses: the
// local inbounds and node outbound, fake DNS, the statistics service, and
// reading the statistics query's output. Same conventions and failures as
// XrayConfig.
class XrayDesktopConfig {
public:
    XrayDesktopConfig() = delete;

    // "socks-in" and "http-in" on 127.0.0.1 at the default LocalPorts.
    static nlohmann::ordered_json inbounds();
    // The single-node base text: log, inbounds, and the node (NodeOutbound,
    // tagged "proxy"), direct and blackhole outbounds. Fails when the link
    // gives no outbound.
    static QString nodeConfig(const QString &link);
    static nlohmann::ordered_json nodeConfig(const NodeLink &link);

    // The engine's single start: the base tree of the link, built by
    // XrayConfig::build, the link read once.
    static nlohmann::ordered_json singleNodeTree(const QString &link, bool ruRouting, const QStringList &domains);
    // The engine's balanced start: one node per link that stands alone,
    // the other links of a known kind joining after them (other lines are
    // ignored), built into the balanced configuration. Fails when no link
    // stands alone.
    static QString balancedConfig(const QStringList &links, bool ruRouting, const QStringList &domains);
    static nlohmann::ordered_json balancedTree(const QStringList &links, bool ruRouting, const QStringList &domains);

    // Applied in this order before the core starts.
    static QString applyDesktopFakeDns(const QString &text);
    static void applyDesktopFakeDns(nlohmann::ordered_json &config);
    static QString applyDesktopStats(const QString &text);
    static void applyDesktopStats(nlohmann::ordered_json &config);
    // Then moves the inbounds "socks-in", "http-in" and "api" to the ports
    // chosen for this start; at the defaults the text stays as it was.
    static QString applyLocalPorts(const QString &text, const LocalPorts &ports);
    static void applyLocalPorts(nlohmann::ordered_json &config, const LocalPorts &ports);
    // Binds every "freedom" outbound (direct routing) to `localAddress`, the
    // address of the interface that holds the default route: Windows sends
    // a bound connection by that address's interface, so direct traffic
    // does not follow the tunnel's routes back into the core.
    static void bindDirect(nlohmann::ordered_json &config, const QString &localAddress);
    // Then makes "socks-in" and "http-in" take only `account`.
    static QString applyLocalAccount(const QString &text, const LocalProxyAccount &account);
    static void applyLocalAccount(nlohmann::ordered_json &config, const LocalProxyAccount &account);
    // The four stages above, in their order, on the tree the core runs.
    static void applyDesktopStages(nlohmann::ordered_json &config, const LocalPorts &ports,
                                   const LocalProxyAccount &account);
    // The measuring core's one inbound: "socks-in" on 127.0.0.1:`port`,
    // without UDP, taking only `account`.
    static nlohmann::ordered_json measureInbound(quint16 port, const LocalProxyAccount &account);

    // (uplink, downlink) bytes summed over every inbound from the output of
    // "api statsquery"; (0, 0) for anything unreadable. Never fails.
    static std::pair<qint64, qint64> parseStatsTraffic(const QByteArray &output, std::string_view skippedInbound = {});
    // (uplink, downlink) summed over the counters of every inbound
    // ("inbound>>>TAG>>>traffic>>>uplink" and "...>>>downlink"); others
    // are skipped, and so is the inbound tagged `skippedInbound`. Sums past
    // the 64-bit range stay at its edge.
    static std::pair<qint64, qint64> sumTraffic(const QList<std::pair<QByteArray, qint64>> &counters,
                                                std::string_view skippedInbound = {});
    // The tag of the statistics service's own inbound. Its only traffic is
    // the samples themselves: the tunnel's speeds leave it out, so an idle
    // tunnel shows nothing moving and a stalled one shows nothing coming back.
    static constexpr std::string_view kApiTag = "api";
};

} // namespace qrion
