#pragma once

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
// address and DNS, the two half-default routes into it, and host routes that
// keep the proxy nodes on the physical gateway. `down` undoes whatever `up`
// got done, and `up` runs it itself before failing.
class DesktopTun : public QObject {
    Q_OBJECT
public:
    // The adapter's interface index and name as netsh lists them.
    using Interface = std::pair<int, QString>;

    explicit DesktopTun(QString tun2socksPath, TunnelTimings timings = {}, QObject *parent = nullptr);
    ~DesktopTun() override;

    QCoro::Task<> up(QStringList bypassHosts);
    QCoro::Task<> down();
    // Makes a running `up` give up at its next step (it then runs `down`
    // itself): the start it serves has been stopped or its core is gone.
    void cancel() { m_cancelled = true; }

    bool isUp() const { return m_isUp; }
    // After a network change: moves the node host routes to the physical
    // gateway when it is no longer the one they use; true when they moved.
    QCoro::Task<bool> repin();

    // The bridge's adapter: always named "wintun" and always the same GUID,
    // so Windows sees one network at every connect instead of a new
    // "Network N" each time (the bridge takes the GUID from 2.6.0 on).
    static constexpr auto kDevice = "tun://wintun?guid={5E8CD153-89AB-4759-8B16-E6BA7AC2DA3B}";

    // The "wintun" row of `netsh interface ipv4 show interfaces`.
    static std::optional<Interface> parseWintunInterface(const QString &text);
    // The six-line script that prints the physical default gateway.
    static QString gatewayScript();

Q_SIGNALS:
    // The bridge ended on its own after `up` completed: the adapter and its
    // routes are gone, traffic no longer goes through the tunnel.
    void bridgeExited();

private:
    QCoro::Task<> route(QStringList args, bool ignore = false);
    QCoro::Task<> assignTunAddress(QString name);
    QCoro::Task<> setTunDns(QString name);
    QCoro::Task<std::optional<Interface>> waitForWintun();
    QCoro::Task<std::optional<QString>> defaultGateway();
    QCoro::Task<> addRoutes(QStringList bypassHosts, QString gateway, Interface adapter);
    // Runs one netsh command whose exit code does not matter; a netsh that
    // cannot be started fails the caller.
    QCoro::Task<> netsh(QStringList args);
    void throwIfCancelled() const;

    QString m_tun2socksPath;
    TunnelTimings m_timings;
    QPointer<QProcess> m_process;
    bool m_exited = false;
    QStringList m_bypassRoutes;
    // The gateway the host routes go through.
    QString m_gateway;
    bool m_splitRoutesAdded = false;
    bool m_isUp = false;
    bool m_cancelled = false;
};

} // namespace qrion
