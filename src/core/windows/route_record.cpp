#include "windows/route_record.h"

#include "util/log_categories.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace qrion {
namespace {

constexpr auto kFileName = "routes.json";

std::string folderOrDefault(const QString &folder)
{
    if (!folder.isEmpty())
        return QFile::encodeName(folder).toStdString();
#ifdef Q_OS_WIN
    return AdminOnlyFile::defaultFolder();
#else
    // Where the stand-ins play Windows: the user running the client stands
    // for the administrators.
    const QString parent = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                               .filePath(QStringLiteral("Quellarion"));
    QDir().mkpath(parent);
    return QFile::encodeName(QDir(parent).filePath(QStringLiteral("state"))).toStdString();
#endif
}

// Only a route the engine adds: IPv4 texts, a prefix of 1 or 32 bits.
std::optional<IpConfig::Route> routeFrom(const nlohmann::json &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    IpConfig::Route route;
    try {
        route.destination = entry.at("destination").get<std::string>();
        route.prefixLength = entry.at("prefix").get<int>();
        route.nextHop = entry.at("next_hop").get<std::string>();
        route.interfaceIndex = entry.at("interface").get<std::uint32_t>();
        route.metric = entry.at("metric").get<std::uint32_t>();
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
    if (!IpConfig::parseIpv4(route.destination) || !IpConfig::parseIpv4(route.nextHop)
        || (route.prefixLength != 1 && route.prefixLength != 32) || route.interfaceIndex == 0)
        return std::nullopt;
    return route;
}

} // namespace

RouteRecord::RouteRecord(QString folder) : m_file(folderOrDefault(folder), kFileName) {}

QList<IpConfig::Route> RouteRecord::routes() const
{
    QList<IpConfig::Route> routes;
    const std::optional<std::string> content = m_file.read();
    if (!content)
        return routes;
    const nlohmann::json document = nlohmann::json::parse(*content, nullptr, false);
    if (!document.is_array())
        return routes;
    for (const nlohmann::json &entry : document) {
        if (const std::optional<IpConfig::Route> route = routeFrom(entry))
            routes << *route;
        else
            qCWarning(lcRoutes) << "ignoring a route record entry that is no route of ours";
    }
    return routes;
}

void RouteRecord::write(const QList<IpConfig::Route> &routes) const
{
    if (routes.isEmpty()) {
        m_file.remove();
        return;
    }
    nlohmann::json document = nlohmann::json::array();
    for (const IpConfig::Route &route : routes) {
        document.push_back({{"destination", route.destination},
                            {"prefix", route.prefixLength},
                            {"next_hop", route.nextHop},
                            {"interface", route.interfaceIndex},
                            {"metric", route.metric}});
    }
    if (!m_file.write(document.dump()))
        qCWarning(lcRoutes) << "could not write the route record";
}

void RouteRecord::add(const QList<IpConfig::Route> &added) const
{
    QList<IpConfig::Route> all = routes();
    for (const IpConfig::Route &route : added) {
        if (!all.contains(route))
            all << route;
    }
    write(all);
}

void RouteRecord::remove(const IpConfig::Route &route) const
{
    QList<IpConfig::Route> all = routes();
    all.removeAll(route);
    write(all);
}

void RouteRecord::replace(const IpConfig::Route &from, const IpConfig::Route &to) const
{
    QList<IpConfig::Route> all = routes();
    all.removeAll(from);
    if (!all.contains(to))
        all << to;
    write(all);
}

void RouteRecord::clear() const
{
    write({});
}

} // namespace qrion
