#include "windows/desktop_routes.h"

#include <QHostAddress>

#include <array>
#include <string_view>

namespace qrion {
namespace {

bool isProxyOutbound(const nlohmann::ordered_json &outbound)
{
    if (!outbound.is_object() || !outbound.contains("settings") || !outbound["settings"].is_object())
        return false;
    const auto protocol = outbound.find("protocol");
    if (protocol == outbound.end() || !protocol->is_string())
        return true;
    static constexpr std::array<std::string_view, 4> kLocal = {"freedom", "blackhole", "dns", "loopback"};
    const std::string &name = protocol->get_ref<const std::string &>();
    for (const std::string_view local : kLocal) {
        if (name == local)
            return false;
    }
    return true;
}

} // namespace

template <typename Json, typename Visit>
void DesktopRoutes::forEachAddress(Json &config, Visit &&visit)
{
    if (!config.is_object() || !config.contains("outbounds") || !config["outbounds"].is_array())
        return;
    for (auto &outbound : config["outbounds"]) {
        if (!isProxyOutbound(outbound))
            continue;
        auto &settings = outbound["settings"];
        for (const char *listName : {"vnext", "servers"}) {
            if (!settings.contains(listName) || !settings[listName].is_array())
                continue;
            for (auto &entry : settings[listName]) {
                if (entry.is_object() && entry.contains("address") && entry["address"].is_string())
                    visit(entry["address"]);
            }
        }
    }
}

QStringList DesktopRoutes::proxyHosts(const nlohmann::ordered_json &config)
{
    QStringList hosts;
    forEachAddress(config, [&hosts](const nlohmann::ordered_json &address) {
        const QString host = QString::fromStdString(address.get<std::string>());
        if (!hosts.contains(host))
            hosts << host;
    });
    return hosts;
}

void DesktopRoutes::pinHosts(nlohmann::ordered_json &config, const QHash<QString, QString> &resolved)
{
    forEachAddress(config, [&resolved](nlohmann::ordered_json &address) {
        const QString pinned = resolved.value(QString::fromStdString(address.get<std::string>()));
        if (!pinned.isEmpty())
            address = pinned.toStdString();
    });
}

QStringList DesktopRoutes::bypassTargets(const QStringList &hosts, const QHash<QString, QString> &resolved)
{
    QStringList targets;
    for (const QString &host : hosts) {
        const QString target = isIpLiteral(host) ? host.trimmed() : resolved.value(host).trimmed();
        if (!target.isEmpty() && !targets.contains(target))
            targets << target;
    }
    return targets;
}

bool DesktopRoutes::isIpLiteral(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.contains(QLatin1Char(':'))) {
        QHostAddress address;
        return address.setAddress(trimmed) && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    return isIpv4Literal(trimmed);
}

bool DesktopRoutes::isIpv4Literal(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace qrion
