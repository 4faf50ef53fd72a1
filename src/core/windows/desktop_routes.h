#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace qrion {

// Node addresses of a core configuration: finding them, pinning resolved
// names in their place, and the list that gets bypass routes. Pure.
class DesktopRoutes {
public:
    DesktopRoutes() = delete;

    // Every "address" of the "vnext" and "servers" entries of the proxy
    // outbounds, in order, without repeats.
    static QStringList proxyHosts(const nlohmann::ordered_json &config);
    // Replaces each address found in `resolved` (with a non-empty value) by
    // that value, in place.
    static void pinHosts(nlohmann::ordered_json &config, const QHash<QString, QString> &resolved);
    // The IP literals among `hosts` and the resolved addresses of the
    // others, trimmed, in order, without repeats.
    static QStringList bypassTargets(const QStringList &hosts, const QHash<QString, QString> &resolved);
    // A dotted-quad IPv4 address or an IPv6 address, trimmed.
    static bool isIpLiteral(const QString &text);
    // Only a dotted quad: what `route` takes as a destination.
    static bool isIpv4Literal(const QString &text);

private:
    // Calls `visit` with every node "address" value of the configuration.
    template <typename Json, typename Visit>
    static void forEachAddress(Json &config, Visit &&visit);
};

} // namespace qrion
