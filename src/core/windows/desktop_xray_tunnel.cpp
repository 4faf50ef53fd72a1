#include "windows/desktop_xray_tunnel.h"

#include "windows/desktop_ipv6_guard.h"
#include "windows/desktop_kill_switch.h"
#include "windows/desktop_routes.h"
#include "windows/desktop_tun.h"
#include "windows/host_resolver.h"
#include "windows/system_tool.h"
#include "windows/xray_desktop_config.h"
#include "tunnel/xray_config.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

#include <stdexcept>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcTunnel, "qrion.tunnel", QtInfoMsg)

[[noreturn]] void failState(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QString messageOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

} // namespace

DesktopXrayTunnel::DesktopXrayTunnel(KillSwitchQuery killSwitchEnabled, AppConfig config, TunnelTimings timings,
                                     QObject *parent)
    : VpnTunnel(parent),
      m_killSwitchEnabled(std::move(killSwitchEnabled)),
      m_config(std::move(config)),
      m_timings(timings)
{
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
    const QString config = XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, ruRouting, domains);
    co_await startCore(config);
}

QCoro::Task<> DesktopXrayTunnel::connectBalanced(QStringList links, bool ruRouting, QStringList domains)
{
    const QString config = XrayDesktopConfig::balancedConfig(links, ruRouting, domains);
    co_await startCore(config);
}

QCoro::Task<> DesktopXrayTunnel::disconnect()
{
    reportStatus(VpnStatus::disconnecting);
    co_await stopCore();
    reportStatus(VpnStatus::disconnected);
}

QCoro::Task<> DesktopXrayTunnel::applyKillSwitch(bool enabled)
{
    if (!enabled) {
        co_await DesktopKillSwitch::disengage(m_timings);
        m_killSwitchEngaged = false;
    } else if (currentStatus() == VpnStatus::connected) {
        const QStringList hosts = m_bypassHosts;
        co_await DesktopKillSwitch::engage(hosts, m_timings);
        m_killSwitchEngaged = true;
    }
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
    failState(QStringLiteral("xray.exe не найден. Искал: ") + candidates.join(QStringLiteral(", ")));
}

void DesktopXrayTunnel::writeConfigFile(const QString &path, const QByteArray &contents)
{
    // The file holds node credentials: it is made afresh, owner-only.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        failState(QStringLiteral("не удалось записать %1: %2").arg(path, file.errorString()));
    if (file.write(contents) != contents.size() || !file.flush())
        failState(QStringLiteral("не удалось записать %1: %2").arg(path, file.errorString()));
    file.close();
}

QProcess *DesktopXrayTunnel::startCoreProcess(const QString &xrayPath, const QString &configPath)
{
    const QString folder = QFileInfo(xrayPath).absolutePath();
    auto *process = new QProcess(this);
    process->setProgram(xrayPath);
    process->setArguments({"run", "-c", configPath});
    process->setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XRAY_LOCATION_ASSET"), QDir::toNativeSeparators(folder));
    process->setProcessEnvironment(environment);
    process->setStandardOutputFile(QProcess::nullDevice());
    return process;
}

QCoro::Task<std::pair<QString, QStringList>> DesktopXrayTunnel::pinNodeAddresses(QString config)
{
    const QStringList hosts = DesktopRoutes::proxyHosts(nlohmann::ordered_json::parse(config.toStdString()));
    QHash<QString, QString> resolved;
    for (const QString &host : hosts) {
        if (DesktopRoutes::isIpLiteral(host))
            continue;
        const QString address = co_await HostResolver::pinnedAddress(host);
        if (!address.isEmpty())
            resolved.insert(host, address);
    }
    co_return std::pair{DesktopRoutes::pinHosts(config, resolved), DesktopRoutes::bypassTargets(hosts, resolved)};
}

QCoro::Task<> DesktopXrayTunnel::startCore(QString config)
{
    QElapsedTimer clock;
    clock.start();
    co_await stopCore();
    reportStatus(VpnStatus::connecting);

    const auto [pinned, nodeAddresses] = co_await pinNodeAddresses(config);
    const QString desktop = XrayDesktopConfig::applyDesktopStats(XrayDesktopConfig::applyDesktopFakeDns(pinned));
    const QString xrayPath = resolveXray();

    const QString configPath = QDir::toNativeSeparators(QDir::temp().filePath(QStringLiteral("qrion_xray.json")));
    writeConfigFile(configPath, desktop.toUtf8());
    m_configFile = configPath;

    QProcess *process = startCoreProcess(xrayPath, configPath);
    auto errorOutput = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process, errorOutput] { *errorOutput += process->readAllStandardError(); });
    m_core = process;
    process->start(QIODevice::ReadOnly);
    const qint64 launchedAt = clock.elapsed();

    co_await qCoro(process).waitForFinished(m_timings.coreStartCheck);
    if (process->state() == QProcess::NotRunning) {
        *errorOutput += process->readAllStandardError();
        const QString reason = process->error() == QProcess::FailedToStart
            ? process->errorString()
            : SystemTool::decode(*errorOutput).trimmed();
        if (m_core == process)
            m_core = nullptr;
        process->deleteLater();
        reportStatus(VpnStatus::error);
        failState(QStringLiteral("xray завершился на старте: ") + reason);
    }
    if (m_core != process)
        failState(QStringLiteral("Запуск прерван: туннель остановлен"));
    QObject::connect(process, &QProcess::finished, this, [this, process] { onCoreExit(process); });
    const qint64 checkedAt = clock.elapsed();

    std::exception_ptr adapterFailure;
    try {
        co_await bringUpAdapter(xrayPath, nodeAddresses);
    } catch (...) {
        adapterFailure = std::current_exception();
    }
    if (adapterFailure) {
        co_await stopCore();
        reportStatus(VpnStatus::error);
        failState(QStringLiteral("Не удалось поднять TUN: ") + messageOf(adapterFailure));
    }
    const qint64 adapterAt = clock.elapsed();
    m_bypassHosts = nodeAddresses;

    std::optional<bool> killSwitch;
    try {
        killSwitch = co_await m_killSwitchEnabled();
    } catch (const std::exception &error) {
        qCWarning(lcTunnel) << "kill-switch flag unreadable:" << error.what();
    }
    if (killSwitch.value_or(false)) {
        const QStringList hosts = m_bypassHosts;
        co_await DesktopKillSwitch::engage(hosts, m_timings);
        m_killSwitchEngaged = true;
    }
    startStatsPolling(xrayPath);
    reportStatus(VpnStatus::connected);
    qCDebug(lcTunnel).noquote() << QStringLiteral("start took %1 ms: start check %2 ms, adapter %3 ms")
                                       .arg(clock.elapsed())
                                       .arg(checkedAt - launchedAt)
                                       .arg(adapterAt - checkedAt);
}

QCoro::Task<> DesktopXrayTunnel::bringUpAdapter(QString xrayPath, QStringList nodeAddresses)
{
    const QString bridge = QDir::toNativeSeparators(
        QDir(QFileInfo(xrayPath).absolutePath()).filePath(SystemTool::executableName(QStringLiteral("tun2socks"))));
    auto *tun = new DesktopTun(bridge, m_timings, this);
    try {
        co_await tun->up(nodeAddresses);
    } catch (...) {
        tun->deleteLater();
        throw;
    }
    m_tun = tun;
    co_await DesktopIpv6Guard::engage(m_timings);
}

void DesktopXrayTunnel::onCoreExit(QProcess *process)
{
    // A core the engine stopped itself is deleted by the stop.
    if (process != m_core)
        return;
    m_core = nullptr;
    process->deleteLater();
    stopStatsPolling();
    QCoro::connect(teardownTun(), this, [] {});
    reportStatus(VpnStatus::disconnected);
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
    co_await DesktopIpv6Guard::disengage(m_timings);
}

QCoro::Task<> DesktopXrayTunnel::stopCore()
{
    stopStatsPolling();
    if (m_killSwitchEngaged) {
        co_await DesktopKillSwitch::disengage(m_timings);
        m_killSwitchEngaged = false;
    }
    co_await teardownTun();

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
    if (!m_configFile.isEmpty()) {
        QFile::remove(std::exchange(m_configFile, QString()));
    }
}

} // namespace qrion
