#pragma once

#include "windows_machine.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

// What Windows does with a program's outbound connection on a machine:
// which route carries it (longest prefix, then the lowest route plus
// interface metric), from which local address, and whether it may leave.
// The filtering platform arbitrates between sublayers: in each, the
// matching filter of highest weight decides; a block in any sublayer wins
// over a permit in another. The Windows firewall is one such sublayer,
// while it enforces its rules: a matching block rule beats any allow rule,
// a matching allow rule beats the policy of the active profile. Loopback
// traffic is not filtered.
class WindowsNetworkModel {
public:
    struct Flow {
        // Full path of the program, e.g. "C:\Windows\system32\svchost.exe".
        QString program;
        // The Windows service inside it ("dnscache", "dhcp"), if any.
        QString service;
        // "tcp", "udp" or "icmpv6".
        QString protocol;
        QHostAddress remote;
        int remotePort = 0;
        int localPort = 0;
        // The ICMP message type, for ICMP.
        int icmpType = -1;
        // The local address the program bound the connection to, if any:
        // Windows then sends it by that address's interface (strong host).
        QHostAddress boundLocal = {};
    };
    struct Decision {
        // Empty when no route leads to the address.
        QString interfaceName;
        QHostAddress local;
        bool allowed = false;
        // The rule that decided, or "policy".
        QString decidedBy;

        // "blocked", "no route", or the interface that carries it.
        QString verdict() const;
    };

    explicit WindowsNetworkModel(WindowsMachine machine) : m_machine(std::move(machine)) {}

    const WindowsMachine &machine() const { return m_machine; }
    // The route Windows takes; only routes over `onlyInterface` when given.
    std::optional<WindowsMachine::Route> route(const QHostAddress &remote, int onlyInterface = 0) const;
    Decision decide(const Flow &flow) const;
    // A name query: Windows sends it to every adapter's resolver at once
    // (smart multi-homed name resolution). Gives "resolver@interface" for
    // each one it gets out to.
    QStringList nameQueryReaches() const;

    static Flow dnsQuery(const QHostAddress &resolver);

private:
    bool filterMatches(const WindowsMachine::Filter &filter, const Flow &flow, int interfaceIndex) const;
    // The Windows firewall's own verdict: allowed, and the rule that decided
    // (or "policy").
    std::pair<bool, QString> firewallVerdict(const Flow &flow, const QHostAddress &local) const;
    bool ruleMatches(const WindowsMachine::Rule &rule, const Flow &flow, const QHostAddress &local) const;
    bool addressListMatches(const QString &list, const QHostAddress &address) const;

    WindowsMachine m_machine;
};
