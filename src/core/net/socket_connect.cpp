#include "net/socket_connect.h"

#include "net/loopback_guard.h"
#include "util/signal_latch.h"

#include <stdexcept>

namespace qrion {

QCoro::Task<bool> SocketConnect::within(QAbstractSocket *socket, QString address, quint16 port,
                                        std::chrono::milliseconds limit, const char *caller)
{
    LoopbackGuard::check(address, port, caller);
    SignalLatch latch;
    latch.watch(socket, &QAbstractSocket::connected);
    latch.watch(socket, &QAbstractSocket::errorOccurred);
    socket->connectToHost(address, port);
    if (!co_await latch.wait(limit))
        co_return false;
    if (socket->state() != QAbstractSocket::ConnectedState)
        throw std::runtime_error(socket->errorString().toStdString());
    co_return true;
}

} // namespace qrion
