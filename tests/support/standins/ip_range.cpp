#include "ip_range.h"

#include <QStringList>

#include <array>
#include <cstring>

namespace {

std::array<quint8, 16> bytesOf(const QHostAddress &address)
{
    std::array<quint8, 16> bytes{};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 value = address.toIPv4Address();
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(12 + i)] = static_cast<quint8>(value >> (24 - 8 * i));
    } else {
        const Q_IPV6ADDR value = address.toIPv6Address();
        std::memcpy(bytes.data(), value.c, 16);
    }
    return bytes;
}

QHostAddress fromBytes(const std::array<quint8, 16> &bytes, bool ipv4)
{
    if (ipv4) {
        quint32 value = 0;
        for (int i = 12; i < 16; ++i)
            value = (value << 8) | bytes[static_cast<size_t>(i)];
        return QHostAddress(value);
    }
    Q_IPV6ADDR value;
    std::memcpy(value.c, bytes.data(), 16);
    return QHostAddress(value);
}

} // namespace

int IpRange::compare(const QHostAddress &a, const QHostAddress &b)
{
    const auto left = bytesOf(a);
    const auto right = bytesOf(b);
    return std::memcmp(left.data(), right.data(), 16);
}

IpRange IpRange::prefix(const QHostAddress &network, int length)
{
    const bool ipv4 = network.protocol() == QAbstractSocket::IPv4Protocol;
    const int bits = ipv4 ? 32 : 128;
    auto low = bytesOf(network);
    auto high = low;
    // Host bits run from the prefix's end to the last bit of the family.
    for (int bit = (128 - bits) + length; bit < 128; ++bit) {
        const auto byte = static_cast<size_t>(bit / 8);
        const auto mask = static_cast<quint8>(0x80 >> (bit % 8));
        low[byte] = static_cast<quint8>(low[byte] & ~mask);
        high[byte] = static_cast<quint8>(high[byte] | mask);
    }
    IpRange range(fromBytes(low, ipv4), fromBytes(high, ipv4));
    range.m_prefixLength = length;
    return range;
}

std::optional<IpRange> IpRange::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.contains(QLatin1Char('-'))) {
        const QStringList ends = trimmed.split(QLatin1Char('-'));
        QHostAddress first, last;
        if (ends.size() != 2 || !first.setAddress(ends.at(0)) || !last.setAddress(ends.at(1))
            || first.protocol() != last.protocol() || compare(first, last) > 0)
            return std::nullopt;
        return IpRange(first, last);
    }
    if (trimmed.contains(QLatin1Char('/'))) {
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(trimmed);
        if (subnet.first.isNull())
            return std::nullopt;
        return prefix(subnet.first, subnet.second);
    }
    QHostAddress single;
    if (!single.setAddress(trimmed))
        return std::nullopt;
    return prefix(single, single.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128);
}

bool IpRange::contains(const QHostAddress &address) const
{
    return address.protocol() == m_first.protocol() && compare(m_first, address) <= 0 && compare(address, m_last) <= 0;
}
