#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qrion {

// What the tunnel engine changed on the machine and must undo even when
// the application dies before it can (a crash, a forced shutdown): the
// routes it added and the firewall policy of each profile from before the
// kill switch first changed it. Written before each change, to a file in
// the user's local settings folder, so the next start can put things back.
//
// Another program of the same user can write that folder: entries that are
// not a route the engine adds or a firewall policy are ignored.
class NetworkJournal {
public:
    explicit NetworkJournal(QString path = defaultPath());

    // "Quellarion/network-journal.json" in the user's local (not roaming)
    // data folder: routes and firewall belong to this machine.
    static QString defaultPath();

    // The "route add" argument lists of routes that may be in place.
    QList<QStringList> routes() const;
    void addRoutes(const QList<QStringList> &routes);
    void replaceRoute(const QStringList &from, const QStringList &to);
    void clearRoutes();

    // The policies of the domain, private and public profiles, as netsh
    // writes them ("blockinbound,allowoutbound").
    std::optional<QStringList> firewallPolicies() const;
    void setFirewallPolicies(const QStringList &policies);
    void clearFirewallPolicies();

    // A route the engine adds: "add", an IPv4 destination, "mask", a mask,
    // an IPv4 gateway, then "metric" and "if" pairs.
    static bool isRouteAdd(const QStringList &args);
    static bool isFirewallPolicy(const QString &text);

private:
    struct Entries {
        QList<QStringList> routes;
        QStringList policies;
    };
    Entries read() const;
    void write(const Entries &entries) const;

    QString m_path;
};

} // namespace qrion
