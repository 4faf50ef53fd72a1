#include "windows/socket_reader.h"

#include <QTcpSocket>

#include <stdexcept>

namespace qrion {

SocketReader::SocketReader(QTcpSocket &socket, std::chrono::milliseconds chunkLimit)
    : m_socket(socket), m_chunkLimit(chunkLimit)
{
    // A close must end a wait at once, not after the limit.
    m_arrival.watch(&socket, &QTcpSocket::readyRead);
    m_arrival.watch(&socket, &QTcpSocket::disconnected);
}

QCoro::Task<QByteArray> SocketReader::read(qsizetype count)
{
    while (m_buffer.size() + m_socket.bytesAvailable() < count) {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            throw std::runtime_error(QStringLiteral("socket closed before %1 bytes arrived").arg(count).toStdString());
        // A signal wait with a limit from the coroutine library can resume a
        // finished reader when its timer fires late; the latch cannot.
        m_arrival.reset();
        const bool arrived = co_await m_arrival.wait(m_chunkLimit);
        if (!arrived)
            throw std::runtime_error("timed out waiting for data");
    }
    m_buffer += m_socket.readAll();
    const QByteArray head = m_buffer.left(count);
    m_buffer.remove(0, count);
    co_return head;
}

QCoro::Task<quint8> SocketReader::readByte()
{
    const QByteArray byte = co_await read(1);
    co_return static_cast<quint8>(byte.at(0));
}

} // namespace qrion
