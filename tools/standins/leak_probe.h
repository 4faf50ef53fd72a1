#pragma once

#include "windows_network_model.h"

#include <QList>
#include <QString>
#include <QStringList>

// The traffic a leak check asks about, for a machine wired to a home
// router (192.168.1.1, with link-local and ULA IPv6 resolvers) and a tunnel
// whose resolver is 1.1.1.1: a browser, the DNS client, a printer, the core
// to its node, DHCP. Each row's verdict is the interface that carries it,
// "blocked" or "no route"; the name-lookup row lists every resolver a
// query gets out to. The core's direct connection is one Russian routing
// sends past the node.
class LeakProbe {
public:
    // `coreDirectSource` is the address the running core binds its direct
    // connections to (null when it binds none, or none runs).
    LeakProbe(QHostAddress node, int nodePort, QString corePath, QHostAddress coreDirectSource = {});

    static QStringList labels();
    QStringList column(const WindowsNetworkModel &model) const;

    // A text table: one row per label, one column per title.
    static QString render(const QStringList &titles, const QList<QStringList> &columns);

private:
    QHostAddress m_node;
    int m_nodePort;
    QString m_corePath;
    QHostAddress m_coreDirectSource;
};
