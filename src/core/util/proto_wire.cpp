#include "util/proto_wire.h"

namespace qrion {
namespace {

// Reads a varint at `pos`; nothing when it runs past the end or past ten
// bytes (more than 64 bits).
std::optional<quint64> readVarint(QByteArrayView data, qsizetype &pos)
{
    quint64 value = 0;
    for (int shift = 0; shift < 64 && pos < data.size(); shift += 7) {
        const auto byte = static_cast<quint8>(data[pos++]);
        value |= static_cast<quint64>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

} // namespace

void ProtoWire::appendVarint(QByteArray &out, quint64 value)
{
    while (value >= 0x80) {
        out.append(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
}

void ProtoWire::appendVarintField(QByteArray &out, quint32 number, quint64 value)
{
    appendVarint(out, quint64(number) << 3 | varint);
    appendVarint(out, value);
}

void ProtoWire::appendBytesField(QByteArray &out, quint32 number, QByteArrayView bytes)
{
    appendVarint(out, quint64(number) << 3 | lengthDelimited);
    appendVarint(out, static_cast<quint64>(bytes.size()));
    out.append(bytes);
}

std::optional<QList<ProtoWire::Field>> ProtoWire::fields(QByteArrayView message)
{
    QList<Field> out;
    qsizetype pos = 0;
    while (pos < message.size()) {
        const auto key = readVarint(message, pos);
        if (!key || (*key >> 3) == 0 || (*key >> 3) > 0x1fffffff)
            return std::nullopt;
        Field field;
        field.number = static_cast<quint32>(*key >> 3);
        const qsizetype left = message.size() - pos;
        switch (*key & 7) {
        case varint: {
            const auto value = readVarint(message, pos);
            if (!value)
                return std::nullopt;
            field.type = varint;
            field.value = *value;
            break;
        }
        case lengthDelimited: {
            const auto length = readVarint(message, pos);
            if (!length || *length > static_cast<quint64>(message.size() - pos))
                return std::nullopt;
            field.type = lengthDelimited;
            field.bytes = message.sliced(pos, static_cast<qsizetype>(*length));
            pos += static_cast<qsizetype>(*length);
            break;
        }
        case fixed64:
        case fixed32: {
            const qsizetype width = (*key & 7) == fixed64 ? 8 : 4;
            if (left < width)
                return std::nullopt;
            field.type = static_cast<WireType>(*key & 7);
            pos += width;
            break;
        }
        default:
            return std::nullopt;
        }
        out.append(field);
    }
    return out;
}

} // namespace qrion
