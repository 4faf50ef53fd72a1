#include "windows/desktop_tun.h"

#include "util/pause.h"
#include "windows/child_environment.h"
#include "windows/desktop_routes.h"
#include "windows/process_job.h"
#include "windows/process_wait.h"
#include "windows/system_tool.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

#include <stdexcept>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcTun, "qrion.tun", QtInfoMsg)

const QString kTunAddress = QStringLiteral("10.0.85.2");
constexpr int kTunPrefix = 24;
const std::string kTunGateway = "10.0.85.1";
const QString kTunDns = QStringLiteral("1.1.1.1");
const std::string kHalfDefaults[] = {"0.0.0.0", "128.0.0.0"};

[[noreturn]] void refused(const char *call, const std::string &what, std::uint32_t code)
{
    throw std::runtime_error(std::string(call) + ' ' + what + " => " + IpConfig::errorText(code));
}

} // namespace

DesktopTun::DesktopTun(QString tun2socksPath, QString proxyUrl, std::shared_ptr<IpConfig> ipConfig, RouteRecord record,
                       TunnelTimings timings, QObject *parent)
    : QObject(parent),
      m_tun2socksPath(std::move(tun2socksPath)),
      m_proxyUrl(std::move(proxyUrl)),
      m_ipConfig(std::move(ipConfig)),
      m_record(std::move(record)),
      m_timings(timings)
{}

DesktopTun::~DesktopTun() = default;

QString DesktopTun::address()
{
    return kTunAddress;
}

QString DesktopTun::dnsServer()
{
    return kTunDns;
}

void DesktopTun::removeLeftoverRoutes(const RouteRecord &record, IpConfig &ipConfig)
{
    const QList<IpConfig::Route> leftovers = record.routes();
    for (const IpConfig::Route &route : leftovers) {
        // Gone already when its interface went (the bridge's adapter).
        const std::uint32_t result = ipConfig.deleteRoute(route);
        if (result != 0 && result != IpConfig::kNotFound)
            qCInfo(lcTun).noquote() << QString::fromStdString(IpConfig::describe("DeleteIpForwardEntry2", route))
                                    << "=>" << QString::fromStdString(IpConfig::errorText(result));
    }
    if (!leftovers.isEmpty())
        record.clear();
}

QCoro::Task<> DesktopTun::up(QStringList bypassHosts, std::optional<DesktopRouteRepin::Gateway> gateway)
{
    if (m_isUp)
        co_return;
    m_exited = false;
    std::exception_ptr failure;
    try {
        auto *process = new QProcess(this);
        process->setProgram(m_tun2socksPath);
        process->setArguments({"-device", kDevice, "-proxy", m_proxyUrl, "-mtu", "1400", "-loglevel", "info"});
        process->setWorkingDirectory(QFileInfo(m_tun2socksPath).absolutePath());
        process->setProcessEnvironment(ChildEnvironment::forProgram(m_tun2socksPath));
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::finished, this, [this, process] {
            if (process != m_process)
                return;
            m_exited = true;
            if (m_isUp)
                Q_EMIT bridgeExited();
        });
        QObject::connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && process == m_process)
                m_exited = true;
        });
        ProcessJob::bind(*process);
        process->start(QIODevice::ReadOnly);
        if (!co_await ProcessWait::started(process, m_timings.toolLimit)) {
            const QString reason = process->errorString();
            process->deleteLater();
            throw std::runtime_error(QStringLiteral("cannot start %1: %2").arg(m_tun2socksPath, reason).toStdString());
        }
        m_process = process;
        const std::optional<std::uint32_t> adapter = co_await waitForWintun();
        throwIfCancelled();
        if (!adapter)
            throw std::runtime_error("the WinTun adapter did not come up (tun2socks)");
        if (!gateway)
            throw std::runtime_error("no physical default gateway for the node routes");
        m_gateway = *gateway;
        configure(bypassHosts, *gateway, *adapter);
        m_interfaceIndex = static_cast<int>(*adapter);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await down();
        std::rethrow_exception(failure);
    }
    m_isUp = true;
}

void DesktopTun::configure(const QStringList &bypassHosts, const DesktopRouteRepin::Gateway &gateway,
                           std::uint32_t adapter)
{
    // IPv4 node addresses only: the tunnel's routes catch IPv4 alone.
    QList<IpConfig::Route> hosts;
    for (const QString &host : bypassHosts) {
        if (DesktopRoutes::isIpv4Literal(host)) {
            hosts << DesktopRouteRepin::hostRoute(host, gateway);
            m_bypassHosts << host;
        }
    }
    QList<IpConfig::Route> halves;
    for (const std::string &destination : kHalfDefaults)
        halves << IpConfig::Route{destination, 1, kTunGateway, adapter, 1};
    m_recorded = hosts + halves;
    m_record.add(m_recorded);

    for (const IpConfig::Route &route : std::as_const(hosts))
        addRoute(route);
    const std::string address = kTunAddress.toStdString();
    const std::uint32_t assigned = m_ipConfig->addAddress(adapter, address, kTunPrefix);
    // The same adapter (same GUID) may keep the address of the last run.
    if (assigned != 0 && assigned != IpConfig::kAlreadyExists)
        refused("CreateUnicastIpAddressEntry", address, assigned);
    if (const std::uint32_t result = m_ipConfig->setDnsServers(adapter, {kTunDns.toStdString()}); result != 0)
        refused("SetInterfaceDnsSettings", kTunDns.toStdString(), result);
    // Lowest of all, so that its resolver is the one Windows asks first.
    if (const std::uint32_t result = m_ipConfig->setInterfaceMetric(adapter, 1); result != 0)
        refused("SetIpInterfaceEntry", "metric 1", result);
    for (const IpConfig::Route &route : std::as_const(halves))
        addRoute(route);
}

void DesktopTun::addRoute(const IpConfig::Route &route)
{
    throwIfCancelled();
    const std::uint32_t result = m_ipConfig->addRoute(route);
    // Exactly this route, left by an earlier run of ours (it is in the
    // record): kept, and taken out with the others.
    if (result != 0 && result != IpConfig::kAlreadyExists)
        throw std::runtime_error(IpConfig::describe("CreateIpForwardEntry2", route) + " => "
                                 + IpConfig::errorText(result));
    m_added << route;
}

QCoro::Task<> DesktopTun::down()
{
    // The tunnel's routes first: traffic stops going into an adapter that
    // is about to go.
    const QList<IpConfig::Route> added = std::exchange(m_added, {});
    for (auto route = added.rbegin(); route != added.rend(); ++route) {
        const std::uint32_t result = m_ipConfig->deleteRoute(*route);
        if (result != 0 && result != IpConfig::kNotFound)
            qCInfo(lcTun).noquote() << QString::fromStdString(IpConfig::describe("DeleteIpForwardEntry2", *route))
                                    << "=>" << QString::fromStdString(IpConfig::errorText(result));
    }
    m_bypassHosts.clear();
    for (const IpConfig::Route &route : std::exchange(m_recorded, {}))
        m_record.remove(route);

    QProcess *process = std::exchange(m_process, nullptr);
    if (process) {
        if (co_await SystemTool::endAndWait(process, m_timings.stopLimit)) {
            process->deleteLater();
        } else {
            // Left to end in its own time; it goes with this object at the latest.
            qCDebug(lcTun) << "bridge did not end in time";
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        }
    }
    m_isUp = false;
}

void DesktopTun::throwIfCancelled() const
{
    if (m_cancelled)
        throw std::runtime_error("connecting was cancelled");
}

QCoro::Task<std::optional<std::uint32_t>> DesktopTun::waitForWintun()
{
    QPointer<DesktopTun> self(this);
    const QDeadlineTimer deadline(m_timings.adapterWait);
    while (!deadline.hasExpired() && !m_exited && !m_cancelled) {
        if (const std::optional<std::uint32_t> index = m_ipConfig->interfaceIndex(kAdapterAlias))
            co_return index;
        co_await pauseFor(m_timings.adapterPoll);
        if (!self)
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> DesktopTun::repin()
{
    if (!m_isUp)
        co_return false;
    const std::optional<DesktopRouteRepin::Gateway> gateway = DesktopRouteRepin::defaultGateway(*m_ipConfig);
    if (!gateway || *gateway == m_gateway)
        co_return false;
    qCInfo(lcTun).noquote() << "gateway changed; moving node routes to" << gateway->nextHop << "on interface"
                            << gateway->interfaceIndex;
    const DesktopRouteRepin::Gateway previous = std::exchange(m_gateway, *gateway);
    for (const QString &host : std::as_const(m_bypassHosts)) {
        const IpConfig::Route from = DesktopRouteRepin::hostRoute(host, previous);
        const IpConfig::Route to = DesktopRouteRepin::hostRoute(host, *gateway);
        m_record.add({to});
        if (!m_recorded.contains(to))
            m_recorded << to;
        // A route the old network took with it is gone already; one that
        // could not be deleted stays ours to take out at `down`.
        const std::uint32_t removed = m_ipConfig->deleteRoute(from);
        if (removed == 0 || removed == IpConfig::kNotFound) {
            m_added.removeAll(from);
            m_recorded.removeAll(from);
            m_record.remove(from);
        }
        try {
            addRoute(to);
        } catch (const std::exception &error) {
            qCInfo(lcTun) << "node route not moved:" << error.what();
        }
    }
    co_return true;
}

} // namespace qrion
