// A VLESS link through the whole single-node pipeline the engine runs:
// outbound, base text, build with RU routing, fake DNS and statistics.
// Only the URI reader's own failure may come out.
#include "windows/xray_desktop_config.h"
#include "subscription/link_uri.h"
#include "tunnel/xray_config.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString link = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        (void)qrion::XrayDesktopConfig::vlessOutbound(link).dump();
        const QString config = qrion::XrayConfig::build(qrion::XrayDesktopConfig::nodeConfig(link), link, true,
                                                        {QStringLiteral("domain:example.ru")});
        (void)qrion::XrayDesktopConfig::applyDesktopStats(qrion::XrayDesktopConfig::applyDesktopFakeDns(config));
    } catch (const qrion::LinkUriError &) {
    }
    return 0;
}
