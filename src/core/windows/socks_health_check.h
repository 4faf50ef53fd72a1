#pragma once

#include "core_config/local_proxy_account.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace qrion {

// The health check of a running tunnel: one GET of the connectivity-check
// URL through the core's local SOCKS5 port, signed in with the run's account, with the application's TLS
// trust. A node that is gone fails it whether the core refuses the CONNECT
// or accepts it and then drops the connection.
class SocksHealthCheck {
public:
    SocksHealthCheck() = delete;

    // True when a 2xx answer arrives within `limit`.
    static QCoro::Task<bool> passes(quint16 socksPort, LocalProxyAccount account, QString url, std::chrono::milliseconds limit);
    // True when a 2xx answer with a body of at least `minBytes` has fully
    // arrived within `limit`: the larger probe that a node which stalls
    // connections after their first kilobytes fails.
    static QCoro::Task<bool> downloads(quint16 socksPort, LocalProxyAccount account, QString url, qint64 minBytes, std::chrono::milliseconds limit);
};

} // namespace qrion
