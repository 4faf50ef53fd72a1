#include "net/grpc_frame.h"

#include <QtEndian>

namespace qrion {

namespace {

constexpr qsizetype kPrefix = 5;

} // namespace

QByteArray GrpcFrame::pack(QByteArrayView message)
{
    QByteArray out(kPrefix, '\0');
    qToBigEndian(static_cast<quint32>(message.size()), out.data() + 1);
    out.append(message);
    return out;
}

std::optional<QByteArray> GrpcFrame::unpack(QByteArrayView body)
{
    if (body.size() < kPrefix || body[0] != '\0')
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(body.data() + 1);
    if (static_cast<quint64>(length) != static_cast<quint64>(body.size() - kPrefix))
        return std::nullopt;
    return body.sliced(kPrefix).toByteArray();
}

} // namespace qrion
