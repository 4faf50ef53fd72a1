#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace qrion {

// The protocol-buffers wire format, as far as small hand-written messages
// need it: varint and length-delimited fields written, every field kind
// read (fixed-width ones only to be skipped).
class ProtoWire {
public:
    enum WireType { varint = 0, fixed64 = 1, lengthDelimited = 2, fixed32 = 5 };

    struct Field {
        quint32 number = 0;
        WireType type = varint;
        // The value of a varint field.
        quint64 value = 0;
        // The payload of a length-delimited field, a view into the message.
        QByteArrayView bytes;
    };

    ProtoWire() = delete;

    static void appendVarint(QByteArray &out, quint64 value);
    static void appendVarintField(QByteArray &out, quint32 number, quint64 value);
    static void appendBytesField(QByteArray &out, quint32 number, QByteArrayView bytes);

    // The fields of one message in wire order; nothing when the message is
    // malformed (a truncated field, an overlong varint, a field number 0,
    // groups). The views point into `message`.
    static std::optional<QList<Field>> fields(QByteArrayView message);
};

} // namespace qrion
