#pragma once

#include <QSslConfiguration>

namespace qrion {

// The trust every TLS client of the application uses: the system's roots,
// plus the roots of AppConfig::extraCaFile when that is set (local testing
// and the devstack). Peer verification always stays on.
class TlsTrust {
public:
    static QSslConfiguration clientConfiguration();
};

} // namespace qrion
