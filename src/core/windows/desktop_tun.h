#pragma once

#include "windows/desktop_route_repin.h"
#include "windows/ip_config.h"
#include "windows/route_record.h"
#include "windows/tunnel_timings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class QProcess;

namespace qrion {

// The Wintun adapter of one connection: the bridge process, the adapter's
// address, DNS and metric, the two half-default routes into it, and host
// routes that keep the proxy nodes on the interface that holds the default
// route, all set through IpConfig. `down` undoes whatever `up` got done, and
// `up` runs it itself before failing. Every route is in the record before it
// is added, so a start after a crash can take it out; only routes this
// client added are deleted, each matched exactly.
class DesktopTun : public QObject {
    Q_OBJECT
public:
    // The bridge hands the adapter's traffic to the core's SOCKS5 port on
    // 127.0.0.1, signed in: `proxyUrl` is "socks5://user:password@127.0.0.1:port".
    DesktopTun(QString tun2socksPath, QString proxyUrl, std::shared_ptr<IpConfig> ipConfig, RouteRecord record,
               TunnelTimings timings = {}, QObject *parent = nullptr);
    ~DesktopTun() override;

    // `gateway` is the default route of this start; without one the node
    // routes cannot be set and `up` fails once the adapter is there.
    QCoro::Task<> up(QStringList bypassHosts, std::optional<DesktopRouteRepin::Gateway> gateway);
    QCoro::Task<> down();
    // Makes a running `up` give up at its next step (it then runs `down`
    // itself): the start it serves has been stopped or its core is gone.
    void cancel() { m_cancelled = true; }

    bool isUp() const { return m_isUp; }
    // The adapter's interface index once `up` has completed.
    int interfaceIndex() const { return m_interfaceIndex; }
    // After a network change: moves the node host routes to the default
    // gateway when it is no longer the one they use; true when they moved.
    QCoro::Task<bool> repin();

    // The bridge's adapter: always named "wintun" and always the same GUID,
    // so Windows sees one network at every connect instead of a new
    // "Network N" each time (the bridge takes the GUID from 2.6.0 on).
    static constexpr auto kDevice = "tun://wintun?guid={5E8CD153-89AB-4759-8B16-E6BA7AC2DA3B}";
    static constexpr auto kAdapterAlias = "wintun";

    // The adapter's fixed address and DNS server.
    static QString address();
    static QString dnsServer();
    // Deletes the routes the record holds (left by a run that ended
    // without taking them down) and empties it.
    static void removeLeftoverRoutes(const RouteRecord &record, IpConfig &ipConfig);

Q_SIGNALS:
    // The bridge ended on its own after `up` completed: the adapter and its
    // routes are gone, traffic no longer goes through the tunnel.
    void bridgeExited();

private:
    // Adds a recorded route; one that is already there, exactly so, is no
    // failure.
    void addRoute(const IpConfig::Route &route);
    QCoro::Task<std::optional<std::uint32_t>> waitForWintun();
    void configure(const QStringList &bypassHosts, const DesktopRouteRepin::Gateway &gateway, std::uint32_t adapter);
    void throwIfCancelled() const;

    QString m_tun2socksPath;
    QString m_proxyUrl;
    std::shared_ptr<IpConfig> m_ipConfig;
    RouteRecord m_record;
    TunnelTimings m_timings;
    QPointer<QProcess> m_process;
    bool m_exited = false;
    // Routes written to the record, and those of them in place, in order.
    QList<IpConfig::Route> m_recorded;
    QList<IpConfig::Route> m_added;
    QStringList m_bypassHosts;
    // The gateway the host routes go through.
    DesktopRouteRepin::Gateway m_gateway;
    bool m_isUp = false;
    int m_interfaceIndex = 0;
    bool m_cancelled = false;
};

} // namespace qrion
