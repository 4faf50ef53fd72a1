#pragma once

#include <QAbstractSocket>
#include <QCoroTask>

#include <chrono>

namespace qrion {

// Opening a TCP connection with a time limit that also ends early when the
// connection is refused (QCoro's own wait would sit out the whole limit).
class SocketConnect {
public:
    // True when connected, false when the limit passed; a refused or
    // unreachable address fails with std::runtime_error and Qt's text.
    // `caller` names who connects, for LoopbackGuard.
    static QCoro::Task<bool> within(QAbstractSocket *socket, QString address, quint16 port,
                                    std::chrono::milliseconds limit, const char *caller);
};

} // namespace qrion
