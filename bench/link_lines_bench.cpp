// Cost of reading a subscription's link lines: 10,000 lines split by kind,
// VLESS lines made into node records with name, host and port.
#include "subscription/node_link.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QStringList>

using namespace qrion;

namespace {

QStringList linkLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        if (i % 5 == 4) {
            lines.append(QStringLiteral("ss://YWVzLTI1Ni1nY206cD4-Pw@192.0.2.%1:8388#SS%20%2").arg(i % 250).arg(i));
        } else {
            lines.append(QStringLiteral("vless://0d7c6e1a-5f2b-4c3d-8e9f-%1@203.0.%2.%3:%4?encryption=none&security=reality"
                                        "&sni=www.example.com&fp=chrome&pbk=Zx3kQbYw9nLm2pR5tV8aC1dF4gH7jK0eS6uW3yB9iO2"
                                        "&sid=6ba85179e30d4fc2&type=tcp#%F0%9F%87%A9%F0%9F%87%AA%20Germany%20%5")
                             .arg(i, 12, 10, QLatin1Char('0')).arg(i / 250 % 250).arg(i % 250).arg(443 + i % 3).arg(i));
        }
    }
    return lines;
}

void BM_LinkLines_Parse10000(benchmark::State &state)
{
    const QStringList lines = linkLines(10000);
    for (auto _ : state) {
        QList<NodeLink> links;
        qint64 ports = 0;
        for (const QString &line : lines) {
            if (NodeLink link = NodeLink::parse(line); link.isKnown()) {
                ports += link.port();
                benchmark::DoNotOptimize(link.host());
                links.append(std::move(link));
            }
        }
        benchmark::DoNotOptimize(ports);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_LinkLines_Parse10000)->Unit(benchmark::kMillisecond);

} // namespace
