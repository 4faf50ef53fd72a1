#include "subscription/deep_link.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto link = qrion::parseDeepLink(text);
    // The support line must be producible for anything the parser accepts.
    (void)qrion::deepLinkJson(link);
    return 0;
}
