// An "ss://" link never fails: it gives an outbound or nothing, also inside
// a balanced configuration.
#include "core_config/xray_desktop_config.h"
#include "core_config/node_outbound.h"
#include "core_config/xray_config.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qrion::NodeLink link = qrion::NodeLink::parse(text);
    if (link.kind() != qrion::NodeLink::Kind::shadowsocks)
        return 0;
    const std::optional<nlohmann::ordered_json> outbound = qrion::NodeOutbound::of(link);
    if (outbound)
        (void)outbound->dump();

    static const QString node = QStringLiteral("vless://id@192.0.2.1:443?security=tls&sni=a.example");
    static const QString base = qrion::XrayDesktopConfig::nodeConfig(node);
    const QString balanced = qrion::XrayConfig::buildBalanced({{base, node}}, {}, false, {link});
    if (balanced.contains(QLatin1String("\"proxy-1\"")) != outbound.has_value())
        std::abort();
    return 0;
}
