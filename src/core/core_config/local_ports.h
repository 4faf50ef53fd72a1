#pragma once

#include <QtGlobal>

namespace qrion {

// The running core's local ports on 127.0.0.1, chosen for each start: the
// SOCKS5 and HTTP inbounds and the statistics service. The defaults are the
// ones other programs expect; a start moves off one only when it is taken.
struct LocalPorts {
    quint16 socks = 10808;
    quint16 http = 10809;
    quint16 api = 10810;

    bool operator==(const LocalPorts &) const = default;
};

} // namespace qrion
