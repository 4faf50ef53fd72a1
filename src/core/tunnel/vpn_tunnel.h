#pragma once

#include "tunnel/vpn_stats.h"
#include "tunnel/vpn_status.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <set>

namespace qrion {

// The tunnel engine as the controller sees it.
//
// Status and statistics are broadcast streams. Listeners subscribe through
// `onStatus` / `onStats`, which connect queued: an event reaches everyone
// subscribed at the moment it is reported, in order, and never inside the
// call that reported it. A later subscriber gets no earlier events;
// `currentStatus()` gives the last one.
class VpnTunnel : public QObject {
    Q_OBJECT
public:
    explicit VpnTunnel(QObject *parent = nullptr);
    ~VpnTunnel() override;

    VpnStatus currentStatus() const { return m_status; }

    // Who the samples of the statistics stream are for.
    enum class StatsConsumer {
        // The speeds and the connected time on the home screen.
        speeds,
        // The controller's freeze watch, for as long as a tunnel is
        // connected, whether or not a window shows the speeds: a slower
        // sample is enough for it.
        health,
    };
    // Whether `consumer` wants samples now. Every consumer does until told
    // otherwise, so an engine without a screen (the command line, tests)
    // samples as it always did. While none wants any the engine samples
    // nothing; each consumer may come with its own sampling period.
    void setStatsWanted(StatsConsumer consumer, bool wanted);
    bool statsWanted(StatsConsumer consumer) const { return !m_statsUnwanted.contains(consumer); }

    template <typename Functor>
    QMetaObject::Connection onStatus(const QObject *context, Functor &&listener)
    {
        return QObject::connect(this, &VpnTunnel::statusStream, context, std::forward<Functor>(listener),
                                Qt::QueuedConnection);
    }

    template <typename Functor>
    QMetaObject::Connection onStats(const QObject *context, Functor &&listener)
    {
        return QObject::connect(this, &VpnTunnel::statsStream, context, std::forward<Functor>(listener),
                                Qt::QueuedConnection);
    }

    virtual QCoro::Task<bool> requestPermission() = 0;
    virtual QCoro::Task<> connect(QString link, bool ruRouting, QStringList domains) = 0;
    virtual QCoro::Task<> connectBalanced(QStringList links, bool ruRouting, QStringList domains) = 0;
    virtual QCoro::Task<> disconnect() = 0;
    // A stop the client decides (a health verdict, a failover that gives
    // up, a candidate that did not come up): ends the core and the bridge
    // like `disconnect`, but an engaged kill switch stays, as after a crash
    // of the core; only the user's disconnect or switching it off lifts it.
    virtual QCoro::Task<> stopKeepingKillSwitch() = 0;
    virtual QCoro::Task<> applyKillSwitch(bool enabled) = 0;
    // Whether the kill switch's block is in force: while connected, and
    // after a stop that kept it or a core that died, until the user's
    // disconnect or switching it off lifts it.
    virtual bool holdsBlock() const = 0;
    // Latency in milliseconds, or -1 when the node does not work.
    virtual QCoro::Task<int> measureDelay(QString link) = 0;
    // Whether traffic gets through the running tunnel; true when nothing
    // runs or the engine cannot tell.
    virtual QCoro::Task<bool> checkHealth();
    // Whether the running tunnel carries a larger download (a node that
    // passes the first kilobytes of a connection and then holds it passes
    // the health check, not this); true when nothing runs or the engine
    // cannot tell.
    virtual QCoro::Task<bool> checkThroughput();
    // After a change of the host's network: moves what keeps the nodes on
    // the physical network to its current gateway; true when anything moved.
    virtual QCoro::Task<bool> repinRoutes();

Q_SIGNALS:
    void statusStream(qrion::VpnStatus status);
    void statsStream(const qrion::VpnStats &stats);

protected:
    // After a change of what is wanted; the engine adjusts its sampling.
    virtual void statsDemandChanged() {}
    void reportStatus(VpnStatus status);
    void reportStats(const VpnStats &stats);

private:
    VpnStatus m_status = VpnStatus::disconnected;
    std::set<StatsConsumer> m_statsUnwanted;
};

} // namespace qrion
