#include "windows/desktop_tun.h"

#include "util/pause.h"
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
const QString kTunMask = QStringLiteral("255.255.255.0");
const QString kTunGateway = QStringLiteral("10.0.85.1");
const QString kTunDns = QStringLiteral("1.1.1.1");
const QString kHalfMask = QStringLiteral("128.0.0.0");
const QStringList kHalfDefaults = {QStringLiteral("0.0.0.0"), QStringLiteral("128.0.0.0")};

} // namespace

DesktopTun::DesktopTun(QString tun2socksPath, QString proxyUrl, NetworkJournal journal, TunnelTimings timings,
                       QObject *parent)
    : QObject(parent),
      m_tun2socksPath(std::move(tun2socksPath)),
      m_proxyUrl(std::move(proxyUrl)),
      m_journal(std::move(journal)),
      m_timings(timings)
{
}

DesktopTun::~DesktopTun() = default;

QString DesktopTun::address()
{
    return kTunAddress;
}

QString DesktopTun::dnsServer()
{
    return kTunDns;
}

QString DesktopTun::gatewayScript()
{
    // Any connected adapter, physical or not (a PPPoE connection, a Hyper-V
    // vEthernet); an on-link route's next hop is 0.0.0.0. Windows picks the
    // lowest route metric plus interface metric.
    return QStringLiteral(
        "$up = Get-NetIPInterface -AddressFamily IPv4 -ConnectionState Connected -ErrorAction SilentlyContinue\n"
        "$r = Get-NetRoute -AddressFamily IPv4 -DestinationPrefix '0.0.0.0/0' -PolicyStore ActiveStore -ErrorAction SilentlyContinue |\n"
        "  ForEach-Object { $i = $_.ifIndex; $n = $up | Where-Object { $_.ifIndex -eq $i } | Select-Object -First 1\n"
        "    if ($n) { [pscustomobject]@{ Hop = $_.NextHop; If = $i; Cost = $_.RouteMetric + $n.InterfaceMetric } } } |\n"
        "  Sort-Object Cost | Select-Object -First 1\n"
        "if ($r) { '{0} {1}' -f $r.Hop, $r.If }\n");
}

QCoro::Task<> DesktopTun::removeLeftoverRoutes(NetworkJournal journal, TunnelTimings timings)
{
    const QList<QStringList> leftovers = journal.routes();
    for (QStringList args : leftovers) {
        args[0] = QStringLiteral("delete");
        co_await route(args.mid(0, 5), timings.toolLimit, true);
    }
    if (!leftovers.isEmpty())
        journal.clearRoutes();
}

QCoro::Task<> DesktopTun::up(QStringList bypassHosts)
{
    if (m_isUp)
        co_return;
    m_exited = false;
    // The look-up runs while the bridge starts; it never fails, and it is
    // awaited on every path so that it does not outlive this call.
    QCoro::Task<std::optional<DesktopRouteRepin::Gateway>> gatewayLookup =
        DesktopRouteRepin::defaultGateway(m_timings);

    std::exception_ptr failure;
    std::optional<Interface> adapter;
    try {
        auto *process = new QProcess(this);
        process->setProgram(m_tun2socksPath);
        process->setArguments({"-device", kDevice, "-proxy", m_proxyUrl,
                               "-mtu", "1400", "-loglevel", "info"});
        process->setWorkingDirectory(QFileInfo(m_tun2socksPath).absolutePath());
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
            throw std::runtime_error(
                QStringLiteral("cannot start %1: %2").arg(m_tun2socksPath, reason).toStdString());
        }
        m_process = process;
        adapter = co_await waitForWintun();
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<DesktopRouteRepin::Gateway> gateway = co_await gatewayLookup;
    if (failure)
        std::rethrow_exception(failure);

    try {
        throwIfCancelled();
        if (!adapter)
            throw std::runtime_error("the WinTun adapter did not come up (tun2socks)");
        if (!gateway)
            throw std::runtime_error("no physical default gateway for the node routes");
        m_gateway = *gateway;
        co_await addRoutes(bypassHosts, *gateway, *adapter);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await down();
        std::rethrow_exception(failure);
    }
    m_splitRoutesAdded = true;
    m_isUp = true;
}

QCoro::Task<> DesktopTun::addRoutes(QStringList bypassHosts, DesktopRouteRepin::Gateway gateway, Interface adapter)
{
    // IPv4 node addresses only: the tunnel's routes catch IPv4 alone, and
    // `route` would refuse anything else.
    QStringList hosts;
    for (const QString &host : std::as_const(bypassHosts)) {
        if (DesktopRoutes::isIpv4Literal(host))
            hosts << host;
    }
    QList<QStringList> planned;
    for (const QString &host : std::as_const(hosts))
        planned << DesktopRouteRepin::addCommand(host, gateway);
    QList<QStringList> halves;
    for (const QString &destination : kHalfDefaults)
        halves << QStringList{"add", destination, "mask", kHalfMask, kTunGateway, "metric", "1", "if",
                              QString::number(adapter.first)};
    m_journal.addRoutes(planned + halves);
    m_journaled = true;

    for (qsizetype i = 0; i < hosts.size(); ++i) {
        throwIfCancelled();
        co_await addRoute(planned.at(i));
        m_bypassRoutes << hosts.at(i);
    }
    throwIfCancelled();
    co_await assignTunAddress(adapter.second);
    throwIfCancelled();
    co_await setTunDns(adapter.second);
    throwIfCancelled();
    // Lowest of all, so that its resolver is the one Windows asks first.
    const QStringList metric{"interface", "ipv4", "set", "interface", QString::number(adapter.first), "metric=1"};
    co_await netsh(metric);
    for (const QStringList &args : std::as_const(halves)) {
        throwIfCancelled();
        // Once the first half is in, `down` must take it out even if the
        // second is refused.
        m_splitRoutesAdded = true;
        co_await addRoute(args);
    }
}

QCoro::Task<> DesktopTun::addRoute(QStringList args)
{
    std::exception_ptr refused;
    try {
        co_await route(args, m_timings.toolLimit);
    } catch (...) {
        refused = std::current_exception();
        qCInfo(lcTun).noquote() << "route" << args.join(QLatin1Char(' ')) << "refused; replacing the route it meets";
    }
    if (!refused)
        co_return;
    // Windows refuses a route that exists ("The object already exists."),
    // in the console's language: one an earlier run left is replaced.
    QStringList exact = args.mid(0, 5);
    exact[0] = QStringLiteral("delete");
    co_await route(exact, m_timings.toolLimit, true);
    co_await route(args, m_timings.toolLimit);
}

QCoro::Task<> DesktopTun::down()
{
    if (m_splitRoutesAdded) {
        for (const QString &destination : kHalfDefaults) {
            const QStringList args{"delete", destination, "mask", kHalfMask};
            co_await route(args, m_timings.toolLimit, true);
        }
        m_splitRoutesAdded = false;
    }
    const QStringList bypassRoutes = std::exchange(m_bypassRoutes, {});
    for (const QString &host : bypassRoutes) {
        const QStringList args{"delete", host};
        co_await route(args, m_timings.toolLimit, true);
    }
    if (std::exchange(m_journaled, false))
        m_journal.clearRoutes();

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

QCoro::Task<> DesktopTun::route(QStringList args, std::chrono::milliseconds limit, bool ignore)
{
    try {
        const SystemTool::Result result = co_await SystemTool::run(QStringLiteral("route"), args, limit);
        if (result.exitCode != 0 && !ignore)
            throw std::runtime_error(QStringLiteral("route %1 => %2: %3")
                                         .arg(args.join(QLatin1Char(' ')))
                                         .arg(result.exitCode)
                                         .arg(result.reason())
                                         .toStdString());
    } catch (...) {
        if (!ignore)
            throw;
        qCInfo(lcTun).noquote() << "ignored: route" << args.join(QLatin1Char(' ')) << "did not run";
    }
}

void DesktopTun::throwIfCancelled() const
{
    if (m_cancelled)
        throw std::runtime_error("connecting was cancelled");
}

QCoro::Task<> DesktopTun::netsh(QStringList args)
{
    const SystemTool::Result result = co_await SystemTool::run(QStringLiteral("netsh"), args, m_timings.toolLimit);
    if (result.exitCode != 0)
        qCDebug(lcTun) << "netsh" << args.mid(0, 4) << "exited with" << result.exitCode << result.reason();
}

QCoro::Task<> DesktopTun::assignTunAddress(QString name)
{
    const QStringList args{"interface", "ipv4", "set", "address", QStringLiteral("name=") + name, "source=static",
                           QStringLiteral("address=") + kTunAddress, QStringLiteral("mask=") + kTunMask};
    co_await netsh(args);
}

QCoro::Task<> DesktopTun::setTunDns(QString name)
{
    const QStringList args{"interface", "ipv4", "set", "dnsservers", QStringLiteral("name=") + name, "source=static",
                           QStringLiteral("address=") + kTunDns, "register=none", "validate=no"};
    co_await netsh(args);
}

QCoro::Task<std::optional<DesktopTun::Interface>> DesktopTun::waitForWintun()
{
    QPointer<DesktopTun> self(this);
    const QDeadlineTimer deadline(m_timings.adapterWait);
    while (!deadline.hasExpired() && !m_exited && !m_cancelled) {
        QString listing;
        try {
            const QStringList args{"interface", "ipv4", "show", "interfaces"};
            const SystemTool::Result result =
                co_await SystemTool::run(QStringLiteral("netsh"), args, m_timings.toolLimit);
            listing = result.out;
        } catch (const std::exception &error) {
            qCDebug(lcTun) << "netsh listing failed:" << error.what();
        }
        if (!self)
            co_return std::nullopt;
        if (const auto adapter = parseWintunInterface(listing))
            co_return adapter;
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
    QPointer<DesktopTun> self(this);
    const std::optional<DesktopRouteRepin::Gateway> gateway = co_await DesktopRouteRepin::defaultGateway(m_timings);
    if (!self || !m_isUp || !gateway || *gateway == m_gateway)
        co_return false;
    qCInfo(lcTun).noquote() << "gateway changed; moving node routes to" << gateway->nextHop << "on interface"
                            << gateway->interfaceIndex;
    const DesktopRouteRepin::Gateway previous = std::exchange(m_gateway, *gateway);
    const QList<QStringList> commands = DesktopRouteRepin::moveCommands(m_bypassRoutes, previous, *gateway);
    for (const QStringList &args : commands) {
        // A route the old network took with it cannot be deleted; the new
        // one must go in.
        const bool adding = args.first() == QLatin1String("add");
        if (adding) {
            m_journal.replaceRoute(DesktopRouteRepin::addCommand(args.at(1), previous), args);
            co_await addRoute(args);
        } else {
            co_await route(args, m_timings.toolLimit, true);
        }
        if (!self)
            co_return false;
        if (adding && m_bypassRoutes.isEmpty()) {
            // `down` took the routes over meanwhile and no longer knows
            // this one.
            const QStringList undo{"delete", args.at(1)};
            co_await route(undo, m_timings.toolLimit, true);
            co_return false;
        }
    }
    co_return true;
}

} // namespace qrion
