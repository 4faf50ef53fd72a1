#pragma once

#include "ip_range.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The Windows machine the stand-ins pretend to be: its adapters, their
// addresses, resolvers and default routes, the routes the tools have added
// since, its firewall rules and the policy of each profile, and the
// filters of the Windows Filtering Platform the client's stand-in platform
// keeps in "wfp.json" (those of a dynamic session whose process has ended
// are gone, as the Base Filtering Engine removes them).
//
// machine.json's "firewall" says whether the Windows firewall enforces its
// rules and policy: "on" (the default), "off" (switched off for the
// profile) or "ignored" (another security suite took it over, or group
// policy ignores local rules); the filtering platform works either way.
//
// The machine comes from "machine.json" in the stand-ins' state folder
// (the form of `homeWired()`); without one it is a PC wired to a home
// router. A "gateway" file there moves the main default route to the
// address it holds, or removes every IPv4 default route when it is empty.
// The bridge's "wintun" adapter is present while a bridge runs.
class WindowsMachine {
public:
    struct Address {
        QHostAddress address;
        int prefix = 0;
    };
    struct Adapter {
        int index = 0;
        QString name;
        bool physical = true;
        // The interface metric; a route's cost is its own metric plus this.
        int metric = 25;
        int mtu = 1500;
        QList<Address> addresses;
        // Next hop of the IPv4 default route: "0.0.0.0" for an on-link one
        // (PPPoE), empty for none.
        QString gateway;
        int gatewayMetric = 0;
        QString gateway6;
        QStringList dns;
        QString dhcp;
    };
    struct Route {
        IpRange destination;
        // Null for an on-link route.
        QHostAddress nextHop;
        int interfaceIndex = 0;
        int metric = 0;
    };
    // A firewall rule as netsh takes it: lower-case keys ("dir", "action",
    // "remoteip", ...) with their values.
    using Rule = QHash<QString, QString>;
    using PortRange = std::pair<int, int>;
    // A filter of the filtering platform, outbound, in a sublayer.
    struct Filter {
        QString name;
        QString sublayer;
        bool ipv6 = false;
        bool permit = false;
        // A hard permit: no block of another sublayer overrides it.
        bool hard = false;
        int weight = 0;
        bool loopback = false;
        // 0 for any.
        int interfaceIndex = 0;
        QStringList programs;
        QList<IpRange> remoteAddresses;
        QList<int> protocols;
        QList<PortRange> remotePorts;
        QList<PortRange> localPorts;
        std::optional<PortRange> icmpTypes;
    };

    static WindowsMachine load(const QString &stateDir);
    static QJsonObject homeWired();

    static constexpr int kLoopbackIndex = 1;
    static constexpr int kWintunIndex = 45;

    // Every adapter present, the loopback first.
    const QList<Adapter> &adapters() const { return m_adapters; }
    const Adapter *adapter(int index) const;
    const Adapter *adapterNamed(const QString &name) const;
    // The machine's own routes and those added with `route`, on adapters
    // that are present.
    QList<Route> routes() const;
    // The predefined outbound rules and the user's own.
    const QList<Rule> &rules() const { return m_rules; }
    const QString &profile() const { return m_profile; }
    // "domain", "private", "public" to their policy, in lower case.
    const QHash<QString, QString> &policies() const { return m_policies; }
    bool firewallEnforced() const { return m_firewallEnforced; }
    // The filters in force.
    const QList<Filter> &filters() const { return m_filters; }
    // The routes `route add` has stored, each with "destination", "mask",
    // "gateway" and the optional "metric" and "if".
    const QList<QJsonObject> &addedRoutes() const { return m_addedRoutes; }

    // Parses "name=value" netsh arguments into a rule.
    static Rule ruleFrom(const QStringList &args);
    static QStringList profileNames();
    // The IPv4 prefix length of a dotted mask; nothing for a mask with holes.
    static std::optional<int> maskLength(const QString &mask);

private:
    void addAdapter(const QJsonObject &object);
    void loadFilters(const QString &stateDir);

    QList<Adapter> m_adapters;
    QList<QJsonObject> m_addedRoutes;
    QList<Rule> m_rules;
    QString m_profile;
    QHash<QString, QString> m_policies;
    bool m_firewallEnforced = true;
    QList<Filter> m_filters;
};
