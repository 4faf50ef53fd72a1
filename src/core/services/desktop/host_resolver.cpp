#include "services/desktop/host_resolver.h"

#include <QCoroSignal>

#include <chrono>
#include <memory>

namespace qrion {

QCoro::Task<QString> HostResolver::pinnedAddress(QString name)
{
    std::unique_ptr<HostResolver> waiter(new HostResolver);
    HostResolver *raw = waiter.get();
    const int id = QHostInfo::lookupHost(name, raw, [raw](const QHostInfo &info) { Q_EMIT raw->resolved(info); });
    // The system resolver has its own time limits; this one only keeps a
    // stuck look-up from holding a start forever.
    const auto info = co_await qCoro(raw, &HostResolver::resolved, std::chrono::seconds(30));
    if (!info) {
        QHostInfo::abortHostLookup(id);
        co_return QString();
    }
    const QList<QHostAddress> addresses = info->addresses();
    if (info->error() != QHostInfo::NoError || addresses.isEmpty())
        co_return QString();
    QHostAddress chosen = addresses.first();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            chosen = address;
            break;
        }
    }
    const QString text = chosen.toString();
    co_return text == QLatin1String("0.0.0.0") ? QString() : text;
}

} // namespace qrion
