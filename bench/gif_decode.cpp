// GIF decoding against giflib, on the same files, from memory, in the same run:
//   ours   = TGIFImage::LoadFromStream (parse + decode of every frame)
//   giflib = DGifOpen + DGifSlurp + DGifCloseFile
// Each file's benchmark alternates the two in one loop and times each by this thread's CPU
// clock, so both see the same share of a shared machine. At the end: per file giflib's time
// over ours (the speed-up, above 1 when ours is faster) and its geometric mean.
// The corpus is made by bench/corpus/make_corpus.sh into the build folder.
//   ninja -C build/bench bench_gif_decode && build/bench/bench/bench_gif_decode
#include "fixture_files.h"
#include "giflib_file.h"
#include "pictures/gif/gif.h"
#include "thread_clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

namespace {

int DecodeOurs(const std::string& bytes) {
    kx::TGIFImage image;
    kx::TMemoryStream stream(bytes);
    image.LoadFromStream(stream);
    return image.Count();
}

int DecodeGiflib(const std::string& bytes) {
    const kx::test::GiflibFile gif(bytes);
    return gif.Ok() ? gif->ImageCount : -1;
}

void Race(benchmark::State& state, std::string bytes) {
    double ours = 0, giflib = 0;
    for (auto _ : state) {
        const double t0 = bench::ThreadSeconds();
        benchmark::DoNotOptimize(DecodeOurs(bytes));
        const double t1 = bench::ThreadSeconds();
        if (DecodeGiflib(bytes) < 0) state.SkipWithError("giflib failed");
        const double t2 = bench::ThreadSeconds();
        ours += t1 - t0;
        giflib += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = 1e6 * ours / n;
    state.counters["giflib_us"] = 1e6 * giflib / n;
    state.counters["speedup"] = ours > 0 ? giflib / ours : 0;
}

// Collects each file's speed-up, then prints them and their geometric mean.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.counters.count("speedup"))
                speedups_[r.benchmark_name()] = r.counters.at("speedup").value;
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double logSum = 0, slowest = 1e9;
        for (const auto& [name, speedup] : speedups_) {
            std::printf("%-44s giflib/ours %.3f\n", name.c_str(), speedup);
            logSum += std::log(speedup);
            slowest = std::min(slowest, speedup);
        }
        if (!speedups_.empty())
            std::printf(
                "geometric mean over %zu files: %.3fx giflib's speed (slowest file %.3fx)\n",
                speedups_.size(), std::exp(logSum / double(speedups_.size())), slowest);
    }

private:
    std::map<std::string, double> speedups_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const std::string& path : kx::test::FilesIn(KODARIX_BENCH_CORPUS "/gif", ".gif")) {
        const std::string bytes = kx::test::ReadNativeFile(path);
        const std::string name = std::filesystem::path(path).filename().string();
        benchmark::RegisterBenchmark(name.c_str(), Race, bytes)->MinTime(0.3);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
