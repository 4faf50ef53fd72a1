#include "net/grpc_client.h"

#include "net/grpc_connection.h"

#include <QDeadlineTimer>
#include <QPointer>

#include <stdexcept>

namespace qrion {

GrpcClient::GrpcClient(QObject *parent) : QObject(parent) {}

GrpcClient::~GrpcClient() = default;

QCoro::Task<QByteArray> GrpcClient::call(QString host, quint16 port, QByteArray path, QByteArray message,
                                         std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    const QPointer<GrpcClient> self(this);
    // The call holds its connection: it stays usable here even when the
    // client goes meanwhile.
    std::shared_ptr<GrpcConnection> connection = m_connection;
    bool kept = connection && connection->leadsTo(host, port) && connection->isOpen();
    for (;;) {
        if (!kept) {
            connection = co_await GrpcConnection::open(host, port, deadline);
            if (self)
                self->m_connection = connection;
        }
        std::optional<QByteArray> answer = co_await connection->call(path, message, deadline);
        if (self && self->m_connection == connection && !connection->isOpen())
            self->m_connection.reset();
        if (answer)
            co_return *std::move(answer);
        if (!kept)
            throw std::runtime_error("the service closed the connection before it answered");
        kept = false;
    }
}

} // namespace qrion
