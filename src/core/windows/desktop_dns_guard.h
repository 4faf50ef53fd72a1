#pragma once

#include <QList>
#include <QStringList>

namespace qrion {

// While a tunnel is up, name queries (TCP and UDP 53, DNS over TLS on 853)
// may go only to the tunnel's resolver. Windows asks every adapter's
// resolver at once and its own rule lets the DNS client out whatever the
// policy, so without this the router would see every name. No state;
// failures swallowed.
class DesktopDnsGuard {
public:
    DesktopDnsGuard() = delete;

    static QList<QStringList> engageCommands();
    static QStringList disengageCommand();
};

} // namespace qrion
