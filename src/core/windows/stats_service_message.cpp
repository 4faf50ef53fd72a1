#include "windows/stats_service_message.h"

#include "util/proto_wire.h"

namespace qrion {

namespace {

std::optional<StatsServiceMessage::Counter> counter(QByteArrayView message)
{
    const auto fields = ProtoWire::fields(message);
    if (!fields)
        return std::nullopt;
    StatsServiceMessage::Counter out{QByteArray(), 0};
    for (const ProtoWire::Field &field : *fields) {
        if (field.number == 1) {
            if (field.type != ProtoWire::lengthDelimited)
                return std::nullopt;
            out.first = field.bytes.toByteArray();
        } else if (field.number == 2) {
            if (field.type != ProtoWire::varint)
                return std::nullopt;
            // int64 on the wire: a negative value is its two's complement.
            out.second = static_cast<qint64>(field.value);
        }
    }
    return out;
}

} // namespace

QByteArray StatsServiceMessage::queryPath(const QString &service)
{
    return '/' + service.toUtf8() + "/QueryStats";
}

QByteArray StatsServiceMessage::queryRequest(const QString &pattern, bool reset)
{
    // Proto3 leaves fields at their defaults off the wire.
    QByteArray out;
    if (!pattern.isEmpty())
        ProtoWire::appendBytesField(out, 1, pattern.toUtf8());
    if (reset)
        ProtoWire::appendVarintField(out, 2, 1);
    return out;
}

std::optional<QList<StatsServiceMessage::Counter>> StatsServiceMessage::queryResponse(QByteArrayView message)
{
    const auto fields = ProtoWire::fields(message);
    if (!fields)
        return std::nullopt;
    QList<Counter> out;
    for (const ProtoWire::Field &field : *fields) {
        if (field.number != 1)
            continue;
        if (field.type != ProtoWire::lengthDelimited)
            return std::nullopt;
        const auto stat = counter(field.bytes);
        if (!stat)
            return std::nullopt;
        out.append(*stat);
    }
    return out;
}

} // namespace qrion
