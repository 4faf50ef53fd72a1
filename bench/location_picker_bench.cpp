// What the location picker and the home screen compute on every controller
// notification, over a large subscription: these run on the UI thread while
// the sheet redraws, so they must stay far below a frame (16 ms).

#include "subscription/countries.h"
#include "home_texts.h"
#include "label_texts.h"
#include "state/location_latency.h"

#include <benchmark/benchmark.h>

#include <QUrl>

#include <chrono>

using namespace qrion;

namespace {

const char *const kNames[] = {"🇩🇪 Germany", "🇳🇱 Netherlands", "🇫🇮 Finland CF", "🇺🇸 United States",
                              "Finland", "🇷🇴 Romania", "🇮🇸 Iceland CF", "🇬🇧 United Kingdom"};

// `count` nodes spread over `countries` country names, some with " CF".
QList<NodeLink> subscription(int count, int countries)
{
    QList<NodeLink> nodes;
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(kNames[i % 8]) + QStringLiteral(" %1").arg(i % countries / 8)
            + (i % 3 == 0 ? QStringLiteral(" CF") : QString());
        nodes.append(NodeLink::parse(QStringLiteral("vless://id@198.51.100.%1:%2?type=tcp#").arg(i % 250).arg(1000 + i)
                                      + QString::fromUtf8(QUrl::toPercentEncoding(name))));
    }
    return nodes;
}

QList<ProbeResult> probeAll(const QList<NodeLink> &nodes)
{
    QList<ProbeResult> results;
    for (qsizetype i = 0; i < nodes.size(); ++i)
        results.append({nodes[i], i % 5 == 0 ? std::nullopt
                                                  : std::optional(std::chrono::microseconds(10000 + (i * 7919) % 300000))});
    return results;
}

void BM_GroupByCountry(benchmark::State &state)
{
    const QList<NodeLink> nodes = subscription(int(state.range(0)), 40);
    for (auto _ : state)
        benchmark::DoNotOptimize(Countries::groupByCountry(nodes));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GroupByCountry)->Arg(10)->Arg(100)->Arg(1000)->Complexity();

// One redraw of the open picker: every country's row (name, flag code,
// latency) and the best node of each.
void BM_PickerRows(benchmark::State &state)
{
    const QList<NodeLink> nodes = subscription(int(state.range(0)), 40);
    const QList<ProbeResult> results = probeAll(nodes);
    for (auto _ : state) {
        for (const Country &country : Countries::groupByCountry(nodes)) {
            benchmark::DoNotOptimize(Countries::countryDisplayName(country.countryKey()));
            benchmark::DoNotOptimize(Countries::countryIso(country.countryKey()));
            benchmark::DoNotOptimize(labelText(LocationLatency::countryPing(results, false, country)));
            benchmark::DoNotOptimize(LocationLatency::bestVariant(results, country));
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PickerRows)->Arg(10)->Arg(100)->Arg(1000)->Complexity();

void BM_Speed(benchmark::State &state)
{
    qint64 rate = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HomeTexts::speed(rate));
        rate = (rate * 31 + 7) % 50'000'000;
    }
}
BENCHMARK(BM_Speed);

} // namespace
