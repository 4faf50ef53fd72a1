// Link lines from a subscription: the node record's light scan and the
// RFC 3986 reader must take any text without crashing, and whatever the
// reader accepts must be valid UTF-8, since it ends up in JSON.
#include "subscription/node_link.h"
#include "subscription/link_uri.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const QString line = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));

    const qrion::NodeLink link = qrion::NodeLink::parse(line);
    if (link.uri() != line || link.name().isEmpty())
        std::abort();
    (void)link.host();
    (void)link.port();
    // A link of a known kind has its fields read, or the reader's reason.
    if (link.isKnown()) {
        try {
            if (link.fieldsIfRead() != &link.fields())
                std::abort();
        } catch (const qrion::LinkUriError &) {
            if (link.fieldsIfRead())
                std::abort();
        }
    }

    try {
        const qrion::LinkUri uri = qrion::LinkUri::parse(bytes);
        if (!qrion::LinkUri::isValidUtf8(uri.userInfo()) || !qrion::LinkUri::isValidUtf8(uri.host()))
            std::abort();
        const int port = uri.port(443);
        if (port < 0 || port > 65535)
            std::abort();
        for (const char *key : {"type", "security", "sni", "host", "path"}) {
            if (const auto value = uri.queryParameter(key); value && !qrion::LinkUri::isValidUtf8(*value))
                std::abort();
        }
    } catch (const qrion::LinkUriError &) {
    }
    return 0;
}
