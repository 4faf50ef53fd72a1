#include "windows/host_resolver.h"

#include "util/signal_latch.h"

#include <chrono>
#include <memory>

namespace qrion {

QCoro::Task<QString> HostResolver::pinnedAddress(QString name)
{
    std::unique_ptr<HostResolver> waiter(new HostResolver);
    HostResolver *raw = waiter.get();
    SignalLatch latch;
    latch.watch(raw, &HostResolver::resolved);
    const int id = QHostInfo::lookupHost(name, raw, [raw](const QHostInfo &info) {
        raw->m_info = info;
        Q_EMIT raw->resolved();
    });
    // The system resolver has its own time limits; this one only keeps a
    // stuck look-up from holding a start forever.
    co_await latch.wait(std::chrono::seconds(30));
    const std::optional<QHostInfo> info = raw->m_info;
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
