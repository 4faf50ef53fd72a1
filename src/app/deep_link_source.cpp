#include "deep_link_source.h"

#include "platform/native_bridge.h"

namespace qrion {

QString DeepLinkSource::start()
{
    const NativeBridge bridge;
    const QPointer<DeepLinkSource> self(this);
    bridge.setDeepLinkHandler([self](QString text) {
        if (self)
            Q_EMIT self->received(text);
    });
    return bridge.consumeStartupDeepLink().value_or(QString());
}

} // namespace qrion
