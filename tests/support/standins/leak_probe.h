#pragma once

#include "windows_network_model.h"

#include <QList>
#include <QString>
#include <QStringList>

// The traffic a leak check asks about, for a machine wired to a home
// router (192.168.1.1, with link-local and ULA IPv6 resolvers) and a tunnel
// whose resolver is 1.1.1.1: a browser, a program the user gave an allow
// rule, the DNS client, a printer, the core to its node, the client's own
// DNS over HTTPS, DHCP, IPv6 neighbour discovery and DHCPv6, and the
// core's direct connection that Russian routing sends past the node. Each
// row's verdict is the interface that carries it, "blocked" or "no route";
// the name-lookup row lists every resolver a query gets out to.
class LeakProbe {
public:
    // `coreDirectSource` is the address the running core binds its direct
    // connections to (null when it binds none, or none runs).
    LeakProbe(QHostAddress node, int nodePort, QString corePath, QString clientPath,
              QHostAddress coreDirectSource = {});

    // The program the user's own allow rule names (allowedProgramRule()).
    static QString allowedProgram();
    // That rule, as netsh arguments.
    static QStringList allowedProgramRule();
    static QStringList labels();
    QStringList column(const WindowsNetworkModel &model) const;

    // A text table: one row per label, one column per title.
    static QString render(const QStringList &titles, const QList<QStringList> &columns);

private:
    QHostAddress m_node;
    int m_nodePort;
    QString m_corePath;
    QString m_clientPath;
    QHostAddress m_coreDirectSource;
};
