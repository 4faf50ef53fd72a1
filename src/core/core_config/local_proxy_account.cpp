#include "core_config/local_proxy_account.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace qrion {
namespace {

template <std::size_t Words>
QString randomHex()
{
    std::array<quint32, Words> words{};
    QRandomGenerator::system()->generate(words.begin(), words.end());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words.data()), static_cast<qsizetype>(sizeof(words))).toHex());
}

} // namespace

LocalProxyAccount LocalProxyAccount::generate()
{
    return {randomHex<2>(), randomHex<4>()};
}

QString LocalProxyAccount::socksUrl(quint16 port) const
{
    return QStringLiteral("socks5://%1:%2@127.0.0.1:%3").arg(user, password).arg(port);
}

} // namespace qrion
