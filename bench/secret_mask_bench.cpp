// Cost of masking one log line, by length, for text shaped to make a
// backtracking pattern slow (long runs of name, address, header and escape
// characters) and for an ordinary request line: the time grows in step
// with the line up to the line cap (4096 characters), and no further.
#include "util/secret_mask.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace qrion;

namespace {

QString filled(const QString &unit, qsizetype length)
{
    return unit.repeated(length / unit.size() + 1).left(length);
}

void maskLine(benchmark::State &state, const QString &unit)
{
    const QString line = filled(unit, state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(SecretMask::apply(line));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SecretMask_Word(benchmark::State &state) { maskLine(state, QStringLiteral("a")); }
void BM_SecretMask_DashedWord(benchmark::State &state) { maskLine(state, QStringLiteral("a-")); }
void BM_SecretMask_HeaderRun(benchmark::State &state) { maskLine(state, QStringLiteral("x-")); }
void BM_SecretMask_Escapes(benchmark::State &state) { maskLine(state, QStringLiteral("%41")); }
void BM_SecretMask_Request(benchmark::State &state)
{
    maskLine(state, QStringLiteral("GET https://sub.example.net/sub/Xk29fQa81?d=00ff token=abc code%3DZX81 a@b.example "));
}

} // namespace

BENCHMARK(BM_SecretMask_Word)->RangeMultiplier(4)->Range(1024, 64 * 1024)->Complexity();
BENCHMARK(BM_SecretMask_DashedWord)->RangeMultiplier(4)->Range(1024, 64 * 1024)->Complexity();
BENCHMARK(BM_SecretMask_HeaderRun)->RangeMultiplier(4)->Range(1024, 64 * 1024)->Complexity();
BENCHMARK(BM_SecretMask_Escapes)->RangeMultiplier(4)->Range(1024, 64 * 1024)->Complexity();
BENCHMARK(BM_SecretMask_Request)->RangeMultiplier(4)->Range(1024, 64 * 1024)->Complexity();
