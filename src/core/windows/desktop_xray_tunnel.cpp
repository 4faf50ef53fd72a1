#include "windows/desktop_xray_tunnel.h"

#include "windows/desktop_routes.h"
#include "windows/child_environment.h"
#include "windows/desktop_tun.h"
#include "windows/host_resolver.h"
#include "windows/process_job.h"
#include "windows/process_wait.h"
#include "windows/system_tool.h"
#include "core_config/xray_desktop_config.h"
#include "tunnel/tunnel_failure.h"
#include "core_config/xray_config.h"
#include "util/log_categories.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <stdexcept>

namespace qrion {
namespace {

[[noreturn]] void failState(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

const QString kInterrupted = QStringLiteral("start interrupted: the tunnel was stopped");

std::string nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

QString messageOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("a failure of unknown type");
    }
}

} // namespace

DesktopXrayTunnel::DesktopXrayTunnel(KillSwitchQuery killSwitchEnabled, AppConfig config, TunnelTimings timings,
                                     QObject *parent)
    : VpnTunnel(parent),
      m_killSwitchEnabled(std::move(killSwitchEnabled)),
      m_config(std::move(config)),
      m_timings(timings),
      m_systemNameLookup(&HostResolver::pinnedAddress),
      m_firewall(firewall::FilteringPlatform::create()),
      m_sampler([this] { return queryTraffic(); })
{
    QObject::connect(&m_sampler, &StatsSampler::sampled, this, &DesktopXrayTunnel::reportStats);
}

DesktopXrayTunnel::~DesktopXrayTunnel() = default;

QCoro::Task<bool> DesktopXrayTunnel::requestPermission()
{
    ProcessElevation::require(m_isElevated);
    co_return true;
}

QCoro::Task<> DesktopXrayTunnel::connect(QString link, bool ruRouting, QStringList domains)
{
    // Built before anything running is stopped: a link that cannot be used
    // leaves the current tunnel alone.
    nlohmann::ordered_json config = XrayDesktopConfig::singleNodeTree(link, ruRouting, domains);
    co_await startCore(std::move(config));
}

QCoro::Task<> DesktopXrayTunnel::connectBalanced(QStringList links, bool ruRouting, QStringList domains)
{
    nlohmann::ordered_json config = XrayDesktopConfig::balancedTree(links, ruRouting, domains);
    co_await startCore(std::move(config));
}

QCoro::Task<> DesktopXrayTunnel::disconnect()
{
    co_await stop(false);
}

QCoro::Task<> DesktopXrayTunnel::stopKeepingKillSwitch()
{
    co_await stop(true);
}

QCoro::Task<> DesktopXrayTunnel::stop(bool keepKillSwitch)
{
    reportStatus(VpnStatus::disconnecting);
    ++m_attempt;
    interruptStart();
    const AsyncMutex::Guard turn = co_await m_turn.lock();
    co_await stopCore(keepKillSwitch);
    reportStatus(VpnStatus::disconnected);
}

void DesktopXrayTunnel::reserveLeftoverRemoval()
{
    if (std::optional<AsyncMutex::Guard> turn = m_turn.tryLock())
        m_leftoverTurn.emplace(std::move(*turn));
}

QCoro::Task<> DesktopXrayTunnel::removeLeftoverRules()
{
    // Not awaited at start-up: the tunnel may be gone before the routes are,
    // so nothing of it is read after the first wait.
    qCInfo(lcTunnel) << "removing what an earlier run left behind";
    const std::shared_ptr<firewall::FilteringPlatform> filters = m_firewall;
    const RouteRecord routeRecord = m_routeRecord;
    const std::shared_ptr<IpConfig> ipConfig = m_ipConfig;
    std::optional<AsyncMutex::Guard> turn;
    if (m_leftoverTurn) {
        turn.emplace(std::move(*m_leftoverTurn));
        m_leftoverTurn.reset();
    } else {
        turn.emplace(co_await m_turn.lock());
    }
    // Filters first: a kill switch held across a crash would otherwise
    // leave the user without a network while the routes go.
    try {
        filters->removeAll();
    } catch (const firewall::FilteringPlatformError &error) {
        qCWarning(lcTunnel) << "cannot remove the filters left behind:" << error.what();
    }
    DesktopTun::removeLeftoverRoutes(routeRecord, *ipConfig);
}

QCoro::Task<> DesktopXrayTunnel::applyKillSwitch(bool enabled)
{
    // After a start or stop in progress: the status it leaves decides.
    const AsyncMutex::Guard turn = co_await m_turn.lock();
    if (!enabled) {
        changeFilters("lift the kill switch", [this] { m_firewall->liftKillSwitch(); });
        m_killSwitchEngaged = false;
        // The guards held for the kill switch alone once the adapter is down.
        if (!m_tun)
            liftLeakGuards();
    } else if (currentStatus() == VpnStatus::connected) {
        engageKillSwitch(m_bypassHosts, m_tun ? m_tun->interfaceIndex() : 0);
    }
}

firewall::GuardPlan DesktopXrayTunnel::guardPlan(const QStringList &nodeAddresses, int tunnelInterface) const
{
    firewall::GuardPlan plan;
    plan.programs.push_back(nativePath(QCoreApplication::applicationFilePath()));
    if (!m_xrayPath.isEmpty()) {
        plan.programs.push_back(nativePath(m_xrayPath));
        plan.programs.push_back(nativePath(QDir(QFileInfo(m_xrayPath).absolutePath())
                                               .filePath(SystemTool::executableName(QStringLiteral("tun2socks")))));
    }
    for (const QString &address : nodeAddresses)
        plan.nodeAddresses.push_back(address.toStdString());
    if (tunnelInterface > 0) {
        plan.tunnelInterface = static_cast<std::uint32_t>(tunnelInterface);
        plan.tunnelDnsServers.push_back(DesktopTun::dnsServer().toStdString());
    }
    return plan;
}

void DesktopXrayTunnel::changeFilters(const char *what, const std::function<void()> &change)
{
    try {
        change();
    } catch (const firewall::FilteringPlatformError &error) {
        throw TunnelFailure(TunnelFailure::Kind::firewallRefused, std::string("cannot ") + what + ": " + error.what());
    }
}

bool DesktopXrayTunnel::tryChangeFilters(const char *what, const std::function<void()> &change)
{
    try {
        change();
        return true;
    } catch (const firewall::FilteringPlatformError &error) {
        qCWarning(lcTunnel) << "cannot" << what << ":" << error.what();
        return false;
    }
}

void DesktopXrayTunnel::engageKillSwitch(const QStringList &nodeAddresses, int tunnelInterface)
{
    // Set first: a kill switch that was held before stays held when the
    // new one is refused, and the stop lifts it.
    m_killSwitchEngaged = true;
    const firewall::GuardPlan plan = guardPlan(nodeAddresses, tunnelInterface);
    changeFilters("engage the kill switch", [this, &plan] { m_firewall->engageKillSwitch(plan); });
}

void DesktopXrayTunnel::liftKillSwitch()
{
    if (tryChangeFilters("lift the kill switch", [this] { m_firewall->liftKillSwitch(); }))
        m_killSwitchEngaged = false;
}

void DesktopXrayTunnel::liftLeakGuards()
{
    if (!m_leakGuardsEngaged)
        return;
    if (tryChangeFilters("lift the leak guards", [this] { m_firewall->liftLeakGuards(); }))
        m_leakGuardsEngaged = false;
}

QStringList DesktopXrayTunnel::coreCandidates() const
{
    const QString file = SystemTool::executableName(QStringLiteral("xray"));
    QStringList candidates{QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath(file))};
    // Development builds point this at a local folder; release builds leave
    // it empty and never run a core from a fixed path.
    if (!m_config.coreFallbackDir.isEmpty())
        candidates << QDir::toNativeSeparators(QDir(m_config.coreFallbackDir).filePath(file));
    return candidates;
}

QString DesktopXrayTunnel::resolveXray() const
{
    const QStringList candidates = coreCandidates();
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    failState(QStringLiteral("xray.exe not found; looked for: ") + candidates.join(QStringLiteral(", ")));
}

QProcess *DesktopXrayTunnel::startCoreProcess(const QString &xrayPath)
{
    const QString folder = QFileInfo(xrayPath).absolutePath();
    auto *process = new QProcess(this);
    process->setProgram(xrayPath);
    // The configuration holds node credentials and decides what the core
    // runs: it travels on standard input, never through a file another
    // program could read or rewrite first.
    process->setArguments({"run", "-c", "stdin:"});
    process->setWorkingDirectory(folder);
    // Nothing of the client's own environment: the core takes extra
    // configuration files and its routing data from variables.
    QProcessEnvironment environment = ChildEnvironment::forProgram(xrayPath);
    environment.insert(QStringLiteral("XRAY_LOCATION_ASSET"), QDir::toNativeSeparators(folder));
    process->setProcessEnvironment(environment);
    process->setStandardOutputFile(QProcess::nullDevice());
    ProcessJob::bind(*process);
    return process;
}

void DesktopXrayTunnel::launchCore(QProcess &process, const QByteArray &config)
{
    process.start(QIODevice::ReadWrite);
    // The core reads its standard input to the end before it starts.
    process.write(config);
    process.closeWriteChannel();
}

QCoro::Task<std::pair<nlohmann::ordered_json, QStringList>>
DesktopXrayTunnel::pinNodeAddresses(nlohmann::ordered_json config)
{
    const QStringList hosts = DesktopRoutes::proxyHosts(config);
    // The system resolver asks from the DNS client service, which a held
    // kill switch blocks; our own process and its DNS over HTTPS get out.
    const bool blockHeld = m_killSwitchEngaged;
    QHash<QString, QString> resolved;
    for (const QString &host : hosts) {
        if (DesktopRoutes::isIpLiteral(host))
            continue;
        QString address;
        if (blockHeld)
            address = co_await ownResolverAddress(host);
        else
            address = co_await m_systemNameLookup(host);
        if (!address.isEmpty())
            resolved.insert(host, address);
    }
    DesktopRoutes::pinHosts(config, resolved);
    co_return std::pair{std::move(config), DesktopRoutes::bypassTargets(hosts, resolved)};
}

QCoro::Task<QString> DesktopXrayTunnel::ownResolverAddress(QString name)
{
    if (!m_ownResolver) {
        DohResolver::Options options;
        options.services = m_config.dohServices;
        m_ownResolver = std::make_unique<DohResolver>(std::move(options));
    }
    try {
        co_return co_await m_ownResolver->resolve(name);
    } catch (const std::exception &error) {
        qCWarning(lcTunnel) << "cannot resolve a node's name:" << error.what();
        co_return QString();
    }
}

QCoro::Task<> DesktopXrayTunnel::startCore(nlohmann::ordered_json config)
{
    const quint64 attempt = ++m_attempt;
    interruptStart();
    const AsyncMutex::Guard turn = co_await m_turn.lock();
    if (attempt != m_attempt)
        failState(kInterrupted);
    m_starting = true;
    const auto started = qScopeGuard([this] { m_starting = false; });
    co_await runStart(std::move(config), attempt);
}

void DesktopXrayTunnel::interruptStart()
{
    if (!m_starting)
        return;
    // Ending the core wakes the start check; the adapter wait stops polling.
    if (m_core)
        SystemTool::askToEnd(*m_core);
    if (m_tun)
        m_tun->cancel();
}

QCoro::Task<> DesktopXrayTunnel::giveUpIfEnded(quint64 attempt, std::shared_ptr<const QByteArray> coreOutput)
{
    if (attempt != m_attempt) {
        co_await stopCore();
        failState(kInterrupted);
    }
    if (m_coreLostDuringStart) {
        co_await stopCore();
        reportStatus(VpnStatus::error);
        const QString said = coreOutput ? QString::fromUtf8(*coreOutput).trimmed() : QString();
        failState(QStringLiteral("xray exited while connecting")
                  + (said.isEmpty() ? QString() : QStringLiteral(": ") + said));
    }
}

QCoro::Task<> DesktopXrayTunnel::runStart(nlohmann::ordered_json config, quint64 attempt)
{
    QElapsedTimer clock;
    clock.start();
    co_await stopCore();
    co_await giveUpIfEnded(attempt, nullptr);
    reportStatus(VpnStatus::connecting);

    auto [pinned, nodeAddresses] = co_await pinNodeAddresses(std::move(config));
    co_await giveUpIfEnded(attempt, nullptr);

    // The user asked for the kill switch or not: a flag that cannot be read
    // is no reason to run without it.
    std::optional<bool> killSwitch;
    std::exception_ptr flagFailure;
    try {
        killSwitch = co_await m_killSwitchEnabled();
    } catch (...) {
        flagFailure = std::current_exception();
    }
    co_await giveUpIfEnded(attempt, nullptr);
    if (flagFailure) {
        co_await stopCore();
        reportStatus(VpnStatus::error);
        failState(QStringLiteral("cannot read the kill switch setting: ") + messageOf(flagFailure));
    }
    m_xrayPath = resolveXray();
    if (killSwitch.value_or(false)) {
        // Engaged before the core starts and held until the user
        // disconnects, so nothing leaks while connecting or between cores;
        // it lets this start's nodes and programs through.
        std::exception_ptr refused;
        try {
            engageKillSwitch(nodeAddresses);
        } catch (...) {
            refused = std::current_exception();
        }
        if (refused) {
            co_await stopCore();
            reportStatus(VpnStatus::error);
            std::rethrow_exception(refused);
        }
    } else if (m_killSwitchEngaged) {
        liftKillSwitch();
    }
    // Checked last, with the previous core gone: another program or a
    // reserved range may hold a default port, and the core would exit.
    const std::optional<LocalPorts> ports = LocalPortChooser::choose(m_portProbe);
    if (!ports) {
        co_await stopCore();
        reportStatus(VpnStatus::error);
        throw TunnelFailure(TunnelFailure::Kind::noFreeLocalPorts, "no free local ports for the core");
    }
    m_ports = *ports;
    // The default route of this start: the node routes go through it, and
    // the core's direct connections leave by its interface's address
    // (Windows sends by the strong-host model), not into the tunnel.
    const std::optional<DesktopRouteRepin::Gateway> gateway = DesktopRouteRepin::defaultGateway(*m_ipConfig);
    if (gateway && !gateway->localAddress.isEmpty())
        XrayDesktopConfig::bindDirect(pinned, gateway->localAddress);
    m_account = LocalProxyAccount::generate();
    XrayDesktopConfig::applyDesktopStages(pinned, m_ports, m_account);
    const QString xrayPath = m_xrayPath;

    QProcess *process = startCoreProcess(xrayPath);
    auto errorOutput = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process, errorOutput] { *errorOutput += process->readAllStandardError(); });
    m_core = process;
    m_coreLostDuringStart = false;
    launchCore(*process, QByteArray::fromStdString(pinned.dump()));
    const qint64 launchedAt = clock.elapsed();

    co_await ProcessWait::finished(process, m_timings.coreStartCheck);
    // A stop or a newer start that ended this core is no failure of it.
    co_await giveUpIfEnded(attempt, nullptr);
    if (process->state() == QProcess::NotRunning) {
        *errorOutput += process->readAllStandardError();
        // The core is a Go program: it writes UTF-8 whatever the code page.
        const QString reason = process->error() == QProcess::FailedToStart ? process->errorString()
                                                                           : QString::fromUtf8(*errorOutput).trimmed();
        m_core = nullptr;
        process->deleteLater();
        reportStatus(VpnStatus::error);
        failState(QStringLiteral("xray exited at start: ") + reason);
    }
    QObject::connect(process, &QProcess::finished, this, [this, process] { onCoreExit(process); });
    const qint64 checkedAt = clock.elapsed();

    std::exception_ptr adapterFailure;
    try {
        co_await bringUpAdapter(xrayPath, nodeAddresses, gateway);
    } catch (...) {
        adapterFailure = std::current_exception();
    }
    co_await giveUpIfEnded(attempt, errorOutput);
    if (adapterFailure) {
        co_await stopCore();
        reportStatus(VpnStatus::error);
        // The guards' own failure keeps its kind: the user is told of them.
        try {
            std::rethrow_exception(adapterFailure);
        } catch (const TunnelFailure &) {
            throw;
        } catch (...) {
        }
        failState(QStringLiteral("cannot bring the TUN adapter up: ") + messageOf(adapterFailure));
    }
    const qint64 adapterAt = clock.elapsed();
    m_bypassHosts = nodeAddresses;
    startStatsPolling(xrayPath);
    reportStatus(VpnStatus::connected);
    qCDebug(lcTunnel).noquote() << QStringLiteral("start took %1 ms: start check %2 ms, adapter %3 ms")
                                       .arg(clock.elapsed())
                                       .arg(checkedAt - launchedAt)
                                       .arg(adapterAt - checkedAt);
}

QCoro::Task<> DesktopXrayTunnel::bringUpAdapter(QString xrayPath, QStringList nodeAddresses,
                                                std::optional<DesktopRouteRepin::Gateway> gateway)
{
    const QString bridge = QDir::toNativeSeparators(
        QDir(QFileInfo(xrayPath).absolutePath()).filePath(SystemTool::executableName(QStringLiteral("tun2socks"))));
    // Known before it is up, so that whoever stops the start takes down
    // whatever part of it came up.
    auto *tun = new DesktopTun(bridge, m_account.socksUrl(m_ports.socks), m_ipConfig, m_routeRecord, m_timings, this);
    QObject::connect(tun, &DesktopTun::bridgeExited, this, [this, tun] { onBridgeExit(tun); });
    m_tun = tun;
    co_await tun->up(nodeAddresses, gateway);
    const firewall::GuardPlan plan = guardPlan(nodeAddresses, tun->interfaceIndex());
    m_leakGuardsEngaged = true;
    changeFilters("engage the leak guards", [this, &plan] { m_firewall->engageLeakGuards(plan); });
    // The held kill switch now lets the tunnel's interface through too.
    if (m_killSwitchEngaged)
        engageKillSwitch(nodeAddresses, tun->interfaceIndex());
}

void DesktopXrayTunnel::onCoreExit(QProcess *process)
{
    // A core the engine stopped itself is deleted by the stop.
    if (process != m_core)
        return;
    if (m_starting) {
        // The start in flight takes everything down and reports it.
        m_coreLostDuringStart = true;
        if (m_tun)
            m_tun->cancel();
        return;
    }
    m_core = nullptr;
    process->deleteLater();
    onTunnelDropped();
}

void DesktopXrayTunnel::onBridgeExit(DesktopTun *tun)
{
    // Without the bridge the adapter and its routes are gone: a core left
    // running would show a tunnel that carries nothing.
    // A tunnel already reported down (the core went first) is left alone.
    if (tun != m_tun || m_starting || !m_core)
        return;
    QProcess *core = std::exchange(m_core, nullptr);
    if (core->state() == QProcess::NotRunning) {
        core->deleteLater();
    } else {
        QObject::connect(core, &QProcess::finished, core, &QObject::deleteLater);
        SystemTool::askToEnd(*core);
    }
    onTunnelDropped();
}

void DesktopXrayTunnel::onTunnelDropped()
{
    stopStatsPolling();
    QCoro::connect(teardownAfterExit(), this, [] {});
    reportStatus(VpnStatus::disconnected);
}

QCoro::Task<> DesktopXrayTunnel::teardownAfterExit()
{
    // In turn: the next start waits until the old routes are gone, so no
    // late "route delete" removes the new start's host routes.
    const AsyncMutex::Guard turn = co_await m_turn.lock();
    co_await teardownTun();
    // An engaged kill switch stays until the user disconnects, and with it
    // the guards.
    if (!m_killSwitchEngaged)
        liftLeakGuards();
}

QCoro::Task<> DesktopXrayTunnel::teardownTun()
{
    const QPointer<DesktopTun> tun = std::exchange(m_tun, nullptr);
    if (tun) {
        try {
            co_await tun->down();
        } catch (const std::exception &error) {
            qCDebug(lcTunnel) << "adapter teardown failed:" << error.what();
        }
        if (tun)
            tun->deleteLater();
    }
}

QCoro::Task<> DesktopXrayTunnel::stopCore(bool keepKillSwitch)
{
    stopStatsPolling();
    if (m_killSwitchEngaged && !keepKillSwitch)
        liftKillSwitch();
    co_await teardownTun();
    if (!m_killSwitchEngaged)
        liftLeakGuards();

    QProcess *core = std::exchange(m_core, nullptr);
    if (core) {
        if (co_await SystemTool::endAndWait(core, m_timings.stopLimit)) {
            core->deleteLater();
        } else {
            qCDebug(lcTunnel) << "core did not end in time; killing it";
            QObject::connect(core, &QProcess::finished, core, &QObject::deleteLater);
            core->kill();
        }
    }
}

} // namespace qrion
