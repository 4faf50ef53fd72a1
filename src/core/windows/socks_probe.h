#pragma once

#include "core_config/local_proxy_account.h"
#include "windows/tunnel_timings.h"

#include <QCoroTask>
#include <QString>

namespace qrion {

// The latency measurement's two network steps against a measuring core's
// local SOCKS5 port.
class SocksProbe {
public:
    SocksProbe() = delete;

    // True once something accepts TCP connections on 127.0.0.1:`port`,
    // false when `timings.portWait` runs out first.
    static QCoro::Task<bool> waitPort(quint16 port, TunnelTimings timings);
    // Whole milliseconds from connecting to the first byte of the answer to
    // "GET /generate_204" on `probeHost` port 80 through the SOCKS5 proxy
    // on 127.0.0.1:`port`, signed in with `account`; -1 on any failure.
    static QCoro::Task<int> socksProbeDelay(quint16 port, LocalProxyAccount account, QString probeHost,
                                            TunnelTimings timings);

private:
    static QCoro::Task<int> exchange(quint16 port, LocalProxyAccount account, QString probeHost, TunnelTimings timings);
};

} // namespace qrion
