/*
 * Takes links in through deliver(), holds them until start() and signals them one by one after it.
 * start() returns the bridge's startup link first and then the held ones. The readers of a link's
 * kind and host parse the text anew at each call and keep nothing.
 */
#include "deep_link_source.h"

#include "platform/native_bridge.h"
#include "subscription/deep_link.h"

#include <QUrl>
#include "util/secret_mask.h"

#include <QLoggingCategory>
#include <QQmlEngine>

namespace qrion {

namespace {

Q_LOGGING_CATEGORY(lcLinks, "qrion.links")

} // namespace

DeepLinkSource &DeepLinkSource::shared()
{
    static DeepLinkSource source;
    return source;
}

DeepLinkSource *DeepLinkSource::create(QQmlEngine *, QJSEngine *)
{
    DeepLinkSource *source = &shared();
    QJSEngine::setObjectOwnership(source, QJSEngine::CppOwnership);
    return source;
}

void DeepLinkSource::deliver(const QString &text)
{
    // Masked before logging, because a link can carry an account code.
    qCInfo(lcLinks).noquote() << "link received:" << SecretMask::apply(text);
    if (m_started)
        Q_EMIT received(text);
    else
        m_waiting.append(text);
}

QStringList DeepLinkSource::start()
{
    const NativeBridge bridge;
    // The handler can outlive this call, so it holds a guarded pointer: a link that comes after
    // the source is destroyed is dropped.
    const QPointer<DeepLinkSource> self(this);
    bridge.setDeepLinkHandler([self](QString text) {
        if (self)
            self->deliver(text);
    });
    QStringList links;
    if (const std::optional<QString> startup = bridge.consumeStartupDeepLink())
        links.append(*startup);
    // Emptied as it is read, so a second start() does not return the same links. As m_started is
    // still false here on the first call, a link delivered while the handler was being registered
    // is among them.
    links.append(std::exchange(m_waiting, {}));
    m_started = true;
    return links;
}

QString DeepLinkSource::kind(const QString &text)
{
    const std::optional<DeepLink> link = parseDeepLink(text);
    return link ? deepLinkKind(*link) : QString();
}

QString DeepLinkSource::subscriptionHost(const QString &text)
{
    const std::optional<DeepLink> link = parseDeepLink(text);
    const auto *subscription = link ? std::get_if<SubscriptionDeepLink>(&*link) : nullptr;
    return subscription ? QUrl(subscription->url).host() : QString();
}

} // namespace qrion
