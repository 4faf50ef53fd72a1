#pragma once

#include "windows/desktop_route_repin.h"
#include "windows/network_journal.h"
#include "windows/tunnel_timings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <utility>

class QProcess;

namespace qrion {

// The Wintun adapter of one connection: the bridge process, the adapter's
// address, DNS and metric, the two half-default routes into it, and host
// routes that keep the proxy nodes on the adapter that holds the default
// route. `down` undoes whatever `up` got done, and `up` runs it itself
// before failing. Every route is in the journal before it is added, so a
// start after a crash can take it out.
class DesktopTun : public QObject {
    Q_OBJECT
public:
    // The adapter's interface index and name as netsh lists them.
    using Interface = std::pair<int, QString>;

    // The bridge hands the adapter's traffic to the core's SOCKS5 port on
    // 127.0.0.1, signed in: `proxyUrl` is "socks5://user:password@127.0.0.1:port".
    DesktopTun(QString tun2socksPath, QString proxyUrl, NetworkJournal journal, TunnelTimings timings = {},
               QObject *parent = nullptr);
    ~DesktopTun() override;

    QCoro::Task<> up(QStringList bypassHosts);
    QCoro::Task<> down();
    // Makes a running `up` give up at its next step (it then runs `down`
    // itself): the start it serves has been stopped or its core is gone.
    void cancel() { m_cancelled = true; }

    bool isUp() const { return m_isUp; }
    // After a network change: moves the node host routes to the default
    // gateway when it is no longer the one they use; true when they moved.
    QCoro::Task<bool> repin();

    // The bridge's adapter: always named "wintun" and always the same GUID,
    // so Windows sees one network at every connect instead of a new
    // "Network N" each time (the bridge takes the GUID from 2.6.0 on).
    static constexpr auto kDevice = "tun://wintun?guid={5E8CD153-89AB-4759-8B16-E6BA7AC2DA3B}";

    // The "wintun" row of `netsh interface ipv4 show interfaces`.
    static std::optional<Interface> parseWintunInterface(const QString &text);
    // The script that prints the next hop and interface index of the
    // default route Windows uses.
    static QString gatewayScript();
    // The adapter's fixed address and DNS server.
    static QString address();
    static QString dnsServer();
    // Deletes the routes the journal holds (left by a run that ended
    // without taking them down) and empties it.
    static QCoro::Task<> removeLeftoverRoutes(NetworkJournal journal, TunnelTimings timings);

Q_SIGNALS:
    // The bridge ended on its own after `up` completed: the adapter and its
    // routes are gone, traffic no longer goes through the tunnel.
    void bridgeExited();

private:
    static QCoro::Task<> route(QStringList args, std::chrono::milliseconds limit, bool ignore = false);
    // Adds a route; one that is already there, exactly so, is no failure.
    QCoro::Task<> addRoute(QStringList args);
    QCoro::Task<> assignTunAddress(QString name);
    QCoro::Task<> setTunDns(QString name);
    QCoro::Task<std::optional<Interface>> waitForWintun();
    QCoro::Task<> addRoutes(QStringList bypassHosts, DesktopRouteRepin::Gateway gateway, Interface adapter);
    // Runs one netsh command whose exit code does not matter; a netsh that
    // cannot be started fails the caller.
    QCoro::Task<> netsh(QStringList args);
    void throwIfCancelled() const;

    QString m_tun2socksPath;
    QString m_proxyUrl;
    NetworkJournal m_journal;
    TunnelTimings m_timings;
    QPointer<QProcess> m_process;
    bool m_exited = false;
    QStringList m_bypassRoutes;
    // The gateway the host routes go through.
    DesktopRouteRepin::Gateway m_gateway;
    bool m_journaled = false;
    bool m_splitRoutesAdded = false;
    bool m_isUp = false;
    bool m_cancelled = false;
};

} // namespace qrion
