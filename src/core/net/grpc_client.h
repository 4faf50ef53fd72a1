#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace qrion {

class GrpcConnection;

// Unary gRPC calls over cleartext HTTP/2 with prior knowledge, the way a
// local gRPC service listens. The connection is kept between calls and
// reopened when it has ended or the calls go to another address (a core
// restarted on a new port). The HTTP/2 side is nghttp2's.
class GrpcClient : public QObject {
public:
    explicit GrpcClient(QObject *parent = nullptr);
    ~GrpcClient() override;

    // Sends one message to `path` ("/package.Service/Method") and gives
    // the answer's message. A call the kept connection lost before any
    // answer came (the service restarted meanwhile) is sent once more on a
    // fresh connection, so calls must be safe to repeat. Fails
    // (std::runtime_error) when the service cannot be reached, the limit for
    // the whole call passes, or the answer is not a successful gRPC answer:
    // HTTP status 200, "grpc-status" 0 and exactly one uncompressed message.
    QCoro::Task<QByteArray> call(QString host, quint16 port, QByteArray path, QByteArray message,
                                 std::chrono::milliseconds limit);

private:
    std::shared_ptr<GrpcConnection> m_connection;
};

} // namespace qrion
