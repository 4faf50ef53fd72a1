#pragma once

#include <QString>

namespace qrion {

// The user name and password the core's local SOCKS5 and HTTP inbounds take
// for one run. Without them any program of any account on the PC could send
// traffic out through the user's nodes, or hand the bridge's connections to
// a listener of its own beside the core.
struct LocalProxyAccount {
    QString user;
    QString password;

    // Fresh random credentials from the system's secure source; hex digits
    // only, so they need no escaping in a URL or the configuration.
    static LocalProxyAccount generate();
    // "socks5://user:password@127.0.0.1:port", the bridge's proxy.
    QString socksUrl(quint16 port) const;

    bool operator==(const LocalProxyAccount &) const = default;
};

} // namespace qrion
