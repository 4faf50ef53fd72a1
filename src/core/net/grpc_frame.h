#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace qrion {

// The framing of gRPC messages in an HTTP/2 body: a compression flag byte,
// a four-byte big-endian length, the message.
class GrpcFrame {
public:
    GrpcFrame() = delete;

    static QByteArray pack(QByteArrayView message);
    // The one uncompressed message a unary answer's body holds; nothing
    // when the body is anything else (empty, truncated, compressed, more
    // than one message).
    static std::optional<QByteArray> unpack(QByteArrayView body);
};

} // namespace qrion
