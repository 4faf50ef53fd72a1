#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>

namespace qrion {

// Unary gRPC calls over cleartext HTTP/2 with prior knowledge, the way a
// local gRPC service listens, each on a connection of its own. The HTTP/2
// side is nghttp2's; this class only moves bytes between it and a socket.
class GrpcClient {
public:
    GrpcClient() = delete;

    // Sends one message to `path` ("/package.Service/Method") and gives
    // the answer's message. Fails (std::runtime_error) when the service
    // cannot be reached, the limit for the whole call passes, or the answer
    // is not a successful gRPC answer: HTTP status 200, "grpc-status" 0 and
    // exactly one uncompressed message.
    static QCoro::Task<QByteArray> call(QString host, quint16 port, QByteArray path, QByteArray message,
                                        std::chrono::milliseconds limit);
};

} // namespace qrion
