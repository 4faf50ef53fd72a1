#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qrion {

// What the tunnel engine changed on the machine and must undo even when
// the application dies before it can (a crash, a forced shutdown): the
// firewall policy of each profile from before the kill switch first changed
// it. Written before each change, to a file in the user's local settings
// folder, so the next start can put things back. (The routes it added are
// kept apart, where only administrators write: RouteRecord.)
//
// Another program of the same user can write that folder: entries that are
// not a firewall policy are ignored.
class NetworkJournal {
public:
    explicit NetworkJournal(QString path = defaultPath());

    // "Quellarion/network-journal.json" in the user's local (not roaming)
    // data folder: the firewall belongs to this machine.
    static QString defaultPath();

    // The policies of the domain, private and public profiles, as netsh
    // writes them ("blockinbound,allowoutbound").
    std::optional<QStringList> firewallPolicies() const;
    void setFirewallPolicies(const QStringList &policies);
    void clearFirewallPolicies();

    static bool isFirewallPolicy(const QString &text);

private:
    QStringList read() const;
    void write(const QStringList &policies) const;

    QString m_path;
};

} // namespace qrion
