// Cutting a base of 250,000 parts into the table: time and memory per file byte.
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKODARIX_BENCH=ON
//   ninja -C build-bench bench_base_split && build-bench/bench/bench_base_split
#include "base/base_file.h"
#include "marking_base.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_ParseBase(benchmark::State& state) {
    const std::string base = bench::MarkingBase(bench::kLargeBase);
    size_t memory = 0, lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string copy = base;  // Parse keeps the buffer it is given
        state.ResumeTiming();
        const kx::BaseTable t = kx::BaseTable::Parse(std::move(copy));
        benchmark::DoNotOptimize(t.LineCount());
        memory = t.MemoryBytes();
        lines = t.LineCount();
    }
    state.counters["file_MB"] = static_cast<double>(base.size()) / 1e6;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["memory_per_file_byte"] =
        static_cast<double>(memory) / static_cast<double>(base.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * base.size()));
}
BENCHMARK(BM_ParseBase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
