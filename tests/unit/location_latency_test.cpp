/*
 * Pins how probe results become the ping shown for a country, the node chosen within it, and the
 * ping of one selected node. Each table passes links from the helpers below, with a list of
 * results, to a LocationLatency function and compares the text or the chosen link. The country
 * functions look for the smallest latency among the country's nodes, whereas the selected node's
 * ping takes the first result for that node.
 */
#include "subscription/countries.h"
#include "state/location_latency.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace qrion;
using namespace std::chrono_literals;

namespace {

// The number becomes the last octet, so node(1) and node(2) share a name but are different links.
NodeLink node(int n, const char *name = "Germany")
{
    return NodeLink::parse(QStringLiteral("vless://id@192.0.2.%1:443#%2").arg(n).arg(QLatin1String(name)));
}

Country country(QList<NodeLink> nodes)
{
    return Country(Countries::countryKey(nodes.value(0)), std::move(nodes));
}

} // namespace

TEST(LocationLatency, CountryPingTable)
{
    // The Finnish node is not in the country, so its 5 ms must neither win over 80 ms nor count as
    // a measurement.
    const NodeLink a = node(1), b = node(2), c = node(3), other = node(9, "Finland");
    const Country germany = country({a, b, c});
    // Latencies are cut to whole milliseconds, not rounded: 1999us shows as 1 and 999us as 0.
    const struct {
        const char *what;
        QList<ProbeResult> results;
        bool probing;
        const char *text;
    } cases[] = {
        {"smallest of the country", {{a, 120ms}, {b, 80ms}, {other, 5ms}}, false, "80 мс"},
        {"truncated", {{a, 1999us}}, false, "1 мс"},
        {"under a millisecond", {{a, 999us}}, false, "0 мс"},
        {"reachable beats unreachable", {{a, std::nullopt}, {c, 300ms}}, false, "300 мс"},
        {"all probed unreachable", {{a, std::nullopt}, {b, std::nullopt}}, false, "Недоступна"},
        {"none probed", {{other, 5ms}}, false, "Пинг не измерен"},
        {"no results", {}, false, "Пинг не измерен"},
        {"probing hides results", {{a, 120ms}}, true, "Проверка…"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        EXPECT_EQ(LocationLatency::countryPing(tc.results, tc.probing, germany).text(), QString::fromUtf8(tc.text));
    }
}

TEST(LocationLatency, BestVariantTable)
{
    const NodeLink a = node(1), b = node(2), c = node(3);
    const Country germany = country({a, b, c});
    // Comparison is in whole milliseconds too: 80900us and 80100us both count as 80, and the tie
    // goes to the node that comes earlier in the country, whatever the order of the results.
    const struct {
        const char *what;
        QList<ProbeResult> results;
        QString uri;
    } cases[] = {
        {"fastest", {{a, 120ms}, {b, 80ms}}, b.uri()},
        {"tie goes to the earlier node", {{c, 80ms}, {b, 80ms}}, b.uri()},
        {"tie in whole milliseconds", {{a, 80900us}, {b, 80100us}}, a.uri()},
        {"best of a node's several results", {{a, 90ms}, {b, 85ms}, {a, 70ms}}, a.uri()},
        {"unreachable nodes skipped", {{a, std::nullopt}, {c, 40ms}}, c.uri()},
        {"nothing measured: first node", {{a, std::nullopt}, {b, std::nullopt}}, a.uri()},
        {"no results: first node", {}, a.uri()},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        EXPECT_EQ(LocationLatency::bestVariant(tc.results, germany).uri(), tc.uri);
    }
}

TEST(LocationLatency, SelectedPingReadsTheNodesFirstResult)
{
    const NodeLink a = node(1), b = node(2);
    // An unreachable first result hides a later 10 ms one for the same node, unlike in the country
    // functions.
    const struct {
        const char *what;
        QList<ProbeResult> results;
        const char *text;
    } cases[] = {
        {"measured", {{b, 10ms}, {a, 42700us}}, "42 мс"},
        {"first result counts", {{a, std::nullopt}, {a, 10ms}}, "Недоступен"},
        {"no result for the node", {{b, 10ms}}, "Пинг не измерен"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        EXPECT_EQ(LocationLatency::selectedPing(tc.results, a).text(), QString::fromUtf8(tc.text));
    }
}
