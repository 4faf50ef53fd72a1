// Cost of building core configurations: one node, and the balanced
// configuration over growing node lists (must grow linearly; the goal is
// under 15 ms for 1000 nodes).
#include "windows/desktop_routes.h"
#include "core_config/xray_desktop_config.h"
#include "core_config/xray_config.h"
#include "subscription/node_link.h"

#include <benchmark/benchmark.h>

using namespace qrion;

namespace {

QString nodeLink(int i)
{
    switch (i % 3) {
    case 0:
        return QStringLiteral("vless://0d7c6e1a-5f2b-4c3d-8e9f-%1@203.0.%2.%3:443?encryption=none&flow=xtls-rprx-vision"
                              "&security=reality&sni=www.example.com&fp=chrome&pbk=Zx3kQbYw9nLm2pR5tV8aC1dF4gH7jK0eS6uW3yB9iO2"
                              "&sid=6ba85179e30d4fc2&type=tcp#%F0%9F%87%A9%F0%9F%87%AA%20Node%20%1")
            .arg(i, 12, 10, QLatin1Char('0')).arg(i / 250).arg(i % 250);
    case 1:
        return QStringLiteral("vless://0d7c6e1a-5f2b-4c3d-8e9f-%1@n%1.example.net:8443?security=tls&sni=n%1.example.net"
                              "&fp=chrome&type=xhttp&path=%2Fxh%1&mode=packet-up#NL %1")
            .arg(i, 12, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("vless://0d7c6e1a-5f2b-4c3d-8e9f-%1@198.51.%2.%3:2053?security=tls&host=cdn.example.org"
                              "&type=splithttp&host=cdn.example.org#FI %1")
            .arg(i, 12, 10, QLatin1Char('0')).arg(i / 250).arg(i % 250);
    }
}

// What the engine's start does with a built configuration: finds and pins
// the node addresses, adds the desktop stages at moved local ports, and
// encodes the text the core reads.
QByteArray finishDesktop(nlohmann::ordered_json config, const QHash<QString, QString> &resolved)
{
    benchmark::DoNotOptimize(DesktopRoutes::proxyHosts(config));
    DesktopRoutes::pinHosts(config, resolved);
    XrayDesktopConfig::applyDesktopStages(config, LocalPorts{20808, 20809, 20810}, LocalProxyAccount::generate());
    return QByteArray::fromStdString(config.dump());
}

void BM_XrayConfig_BuildSingleNode(benchmark::State &state)
{
    const QString link = nodeLink(0);
    const QString base = XrayDesktopConfig::nodeConfig(link);
    const QStringList domains = AppConfig::instance().ruDirectDomains;
    for (auto _ : state)
        benchmark::DoNotOptimize(XrayConfig::build(base, link, true, domains));
}
BENCHMARK(BM_XrayConfig_BuildSingleNode)->Unit(benchmark::kMicrosecond);

// What the engine's single start builds: base text, build, fake DNS, stats.
void BM_XrayConfig_SingleStartPipeline(benchmark::State &state)
{
    const QString link = nodeLink(1);
    const QStringList domains = AppConfig::instance().ruDirectDomains;
    for (auto _ : state) {
        const QString config = XrayConfig::build(XrayDesktopConfig::nodeConfig(link), link, true, domains);
        benchmark::DoNotOptimize(
            XrayDesktopConfig::applyDesktopStats(XrayDesktopConfig::applyDesktopFakeDns(config)));
    }
}
BENCHMARK(BM_XrayConfig_SingleStartPipeline)->Unit(benchmark::kMicrosecond);

// The engine's whole single start from the link line to the text the core
// reads: build, node address pinning, fake DNS, statistics, local ports.
void BM_XrayConfig_DesktopStartFromLink(benchmark::State &state)
{
    const QString link = nodeLink(1);
    const QStringList domains = AppConfig::instance().ruDirectDomains;
    const QHash<QString, QString> resolved{{QStringLiteral("n1.example.net"), QStringLiteral("192.0.2.1")}};
    for (auto _ : state)
        benchmark::DoNotOptimize(finishDesktop(XrayDesktopConfig::singleNodeTree(link, true, domains), resolved));
}
BENCHMARK(BM_XrayConfig_DesktopStartFromLink)->Unit(benchmark::kMicrosecond);

void BM_XrayConfig_BuildBalanced(benchmark::State &state)
{
    QList<BalancedNode> nodes;
    QList<NodeLink> ssLinks;
    for (int i = 0; i < state.range(0); ++i) {
        const QString link = nodeLink(i);
        nodes.append({XrayDesktopConfig::nodeConfig(link), link});
        if (i % 10 == 0)
            ssLinks.append(NodeLink::parse(QStringLiteral("ss://YWVzLTI1Ni1nY206cD4-Pw@192.0.2.%1:8388#ss").arg(i % 250)));
    }
    const QStringList domains = AppConfig::instance().ruDirectDomains;
    for (auto _ : state)
        benchmark::DoNotOptimize(XrayConfig::buildBalanced(nodes, domains, true, ssLinks));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_XrayConfig_BuildBalanced)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The engine's balanced start from link lines: node base texts included.
void BM_XrayConfig_BalancedStartFromLinks(benchmark::State &state)
{
    QStringList links;
    for (int i = 0; i < state.range(0); ++i)
        links.append(nodeLink(i));
    const QStringList domains = AppConfig::instance().ruDirectDomains;
    for (auto _ : state)
        benchmark::DoNotOptimize(XrayDesktopConfig::balancedConfig(links, true, domains));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_XrayConfig_BalancedStartFromLinks)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The engine's whole balanced start, from the link lines to the text the
// core reads.
void BM_XrayConfig_DesktopBalancedStartFromLinks(benchmark::State &state)
{
    QStringList links;
    QHash<QString, QString> resolved;
    for (int i = 0; i < state.range(0); ++i) {
        links.append(nodeLink(i));
        resolved.insert(NodeLink::parse(links.last()).host(), QStringLiteral("192.0.2.%1").arg(i % 250));
    }
    const QStringList domains = AppConfig::instance().ruDirectDomains;
    for (auto _ : state)
        benchmark::DoNotOptimize(finishDesktop(XrayDesktopConfig::balancedTree(links, true, domains), resolved));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_XrayConfig_DesktopBalancedStartFromLinks)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace
