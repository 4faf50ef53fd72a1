// A VLESS link (any text the link reader takes as one) through the whole single-node pipeline the engine runs:
// outbound, base tree, build with RU routing, fake DNS and statistics.
// Only the URI reader's own failure may come out, and the tree the engine
// encodes once must give the text the stage-by-stage text forms give.
#include "core_config/xray_desktop_config.h"
#include "subscription/link_uri.h"
#include "subscription/node_link.h"
#include "core_config/node_outbound.h"
#include "core_config/xray_config.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString link = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList domains = {QStringLiteral("domain:example.ru")};
    const qrion::NodeLink node = qrion::NodeLink::parse(link);
    if (node.kind() != qrion::NodeLink::Kind::vless)
        return 0;
    try {
        (void)qrion::NodeOutbound::of(node).value().dump();
        const QString config = qrion::XrayConfig::build(qrion::XrayDesktopConfig::nodeConfig(link), link, true, domains);
        const qrion::LocalProxyAccount account{QStringLiteral("u"), QStringLiteral("p")};
        const QString finished = qrion::XrayDesktopConfig::applyLocalAccount(
            qrion::XrayDesktopConfig::applyDesktopStats(qrion::XrayDesktopConfig::applyDesktopFakeDns(config)), account);
        // The engine reads the trimmed line once; the text forms read it as given.
        if (link != link.trimmed())
            return 0;
        nlohmann::ordered_json tree = qrion::XrayDesktopConfig::singleNodeTree(link, true, domains);
        qrion::XrayDesktopConfig::applyDesktopStages(tree, qrion::LocalPorts{}, account);
        if (QString::fromStdString(tree.dump()) != finished)
            std::abort();
        const QList<qrion::BalancedNode> nodes = {{qrion::XrayDesktopConfig::nodeConfig(link), link},
                                                   {qrion::XrayDesktopConfig::nodeConfig(link), link}};
        if (qrion::XrayDesktopConfig::balancedConfig({link, link}, true, domains)
            != qrion::XrayConfig::buildBalanced(nodes, domains, true, {}))
            std::abort();
    } catch (const qrion::LinkUriError &) {
    }
    return 0;
}
