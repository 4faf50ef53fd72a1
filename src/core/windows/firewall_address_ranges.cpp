#include "windows/firewall_address_ranges.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qrion {
namespace {

using Bytes = std::array<quint8, 16>;

// The address as 16 big-endian bytes; IPv4 in the last four.
Bytes bytesOf(const QHostAddress &address)
{
    Bytes bytes{};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 value = address.toIPv4Address();
        for (size_t i = 0; i < 4; ++i)
            bytes[12 + i] = static_cast<quint8>(value >> (24 - 8 * i));
    } else {
        const Q_IPV6ADDR value = address.toIPv6Address();
        std::memcpy(bytes.data(), value.c, 16);
    }
    return bytes;
}

QString textOf(const Bytes &bytes, bool ipv4)
{
    if (ipv4) {
        quint32 value = 0;
        for (size_t i = 12; i < 16; ++i)
            value = (value << 8) | bytes[i];
        return QHostAddress(value).toString();
    }
    Q_IPV6ADDR value;
    std::memcpy(value.c, bytes.data(), 16);
    return QHostAddress(value).toString();
}

// Adds `step` (+1 or -1) to the address; false when it runs past the family's end.
bool stepped(Bytes &bytes, int step, size_t firstByte)
{
    for (size_t i = 16; i-- > firstByte;) {
        const int value = bytes[i] + step;
        bytes[i] = static_cast<quint8>(value & 0xff);
        if (value >= 0 && value <= 0xff)
            return true;
    }
    return false;
}

} // namespace

QStringList FirewallAddressRanges::allExcept(QList<QHostAddress> except, QAbstractSocket::NetworkLayerProtocol family)
{
    const bool ipv4 = family == QAbstractSocket::IPv4Protocol;
    const size_t firstByte = ipv4 ? 12 : 0;
    QList<Bytes> holes;
    for (const QHostAddress &address : except) {
        if (address.protocol() == family)
            holes << bytesOf(address);
    }
    std::sort(holes.begin(), holes.end());
    holes.erase(std::unique(holes.begin(), holes.end()), holes.end());

    QStringList ranges;
    Bytes start{};
    bool open = true;
    for (const Bytes &hole : std::as_const(holes)) {
        Bytes end = hole;
        if (open && hole != start && stepped(end, -1, firstByte))
            ranges << textOf(start, ipv4) + QLatin1Char('-') + textOf(end, ipv4);
        start = hole;
        open = stepped(start, +1, firstByte);
    }
    if (open) {
        Bytes last{};
        for (size_t i = firstByte; i < 16; ++i)
            last[i] = 0xff;
        ranges << textOf(start, ipv4) + QLatin1Char('-') + textOf(last, ipv4);
    }
    return ranges;
}

} // namespace qrion
