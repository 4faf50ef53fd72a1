#pragma once

#include <QByteArray>
#include "util/signal_latch.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

class QTcpSocket;

namespace qrion {

// Reads exact byte counts from a connected TCP socket. Each wait for more
// data is limited; a limit that runs out or a socket that closes first is a
// failure (std::runtime_error).
class SocketReader : public QObject {
    Q_OBJECT
public:
    SocketReader(QTcpSocket &socket, std::chrono::milliseconds chunkLimit);

    QCoro::Task<QByteArray> read(qsizetype count);
    QCoro::Task<quint8> readByte();

private:
    QTcpSocket &m_socket;
    std::chrono::milliseconds m_chunkLimit;
    QByteArray m_buffer;
    // Released by new data or the close.
    SignalLatch m_arrival;
};

} // namespace qrion
