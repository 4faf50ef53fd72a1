// Latency measurement through a temporary core of its own: its own free
// port and process, so it never touches the tunnel.
#include "windows/desktop_xray_tunnel.h"

#include "subscription/node_link.h"
#include "windows/local_port_chooser.h"
#include "windows/socks_probe.h"
#include "windows/system_tool.h"
#include "core_config/xray_desktop_config.h"

#include <QLoggingCategory>
#include <QProcess>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcMeasure, "qrion.measure", QtInfoMsg)

} // namespace

QCoro::Task<int> DesktopXrayTunnel::measureDelay(QString link)
{
    if (!NodeLink::parse(link).standsAlone())
        co_return -1;
    // A missing core is the one failure the caller sees.
    const QString xrayPath = resolveXray();
    co_return co_await measure(link, xrayPath);
}

QCoro::Task<int> DesktopXrayTunnel::measure(QString link, QString xrayPath)
{
    QPointer<QProcess> process;
    int delay = -1;
    try {
        const std::optional<quint16> free = LocalPortChooser::anyFreePort();
        if (!free)
            throw std::runtime_error("no free port");
        const quint16 port = *free;
        // Pinned as a start's are: a held kill switch lets the core out, not
        // the system resolver it would otherwise ask.
        auto pinned = co_await pinNodeAddresses(XrayDesktopConfig::singleNodeTree(link, false, {}));
        nlohmann::ordered_json config = std::move(pinned.first);
        config["log"] = {{"loglevel", "none"}};
        const LocalProxyAccount account = LocalProxyAccount::generate();
        config["inbounds"] = nlohmann::ordered_json::array({XrayDesktopConfig::measureInbound(port, account)});
        process = startCoreProcess(xrayPath);
        process->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        launchCore(*process, QByteArray::fromStdString(config.dump()));
        if (co_await SocksProbe::waitPort(port, m_timings))
            delay = co_await SocksProbe::socksProbeDelay(port, account, m_config.probeHost, m_timings);
    } catch (const std::exception &error) {
        qCDebug(lcMeasure) << "measurement failed:" << error.what();
    }
    // The measuring core is asked to end and not waited for.
    if (process) {
        if (process->state() == QProcess::NotRunning)
            process->deleteLater();
        else
            SystemTool::askToEnd(*process);
    }
    co_return delay;
}

} // namespace qrion
