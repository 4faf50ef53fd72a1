#pragma once

#include <QHostAddress>
#include <QList>
#include <QStringList>

namespace qrion {

// Address lists for firewall rules that must leave a few addresses out: a
// rule cannot say "all but", so it names the ranges in between.
class FirewallAddressRanges {
public:
    FirewallAddressRanges() = delete;

    // Every address of `family` but those in `except`, as "first-last"
    // ranges in ascending order (netsh's remoteip/localip form).
    static QStringList allExcept(QList<QHostAddress> except, QAbstractSocket::NetworkLayerProtocol family);
};

} // namespace qrion
