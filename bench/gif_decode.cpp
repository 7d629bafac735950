// GIF decoding against giflib, on the same files, from memory, in the same run:
//   ours   = TGIFImage::LoadFromStream (parse + decode of every frame)
//   giflib = DGifOpen + DGifSlurp + DGifCloseFile
//   render = the frame bitmaps of a loaded picture (plain, 8-bit with colour table)
// At the end: the geometric mean of ours / giflib over the corpus, and of render / ours, in
// CPU time (the machine may be shared; both sides are measured in the same run).
//   build-bench/bench/bench_gif_decode [--benchmark_min_time=0.5]
#include "fixture_files.h"
#include "giflib_file.h"
#include "pictures/gif/gif.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

const std::string kCorpus = KODARIX_SOURCE_DIR "/tests/pictures/gif/data";

int64_t PixelsOf(const std::string& bytes) {
    kx::TGIFImage image;
    kx::TMemoryStream stream(bytes);
    image.LoadFromStream(stream);
    int64_t pixels = 0;
    for (int i = 0; i < image.Count(); ++i)
        pixels += int64_t(image.Images(i).Width) * image.Images(i).Height;
    return pixels;
}

void Ours(benchmark::State& state, std::string bytes) {
    kx::TMemoryStream stream(bytes);
    for (auto _ : state) {
        kx::TGIFImage image;
        stream.SetPosition(0);
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.Count());
    }
    state.counters["Mpix/s"] = benchmark::Counter(
        double(PixelsOf(bytes)) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void Giflib(benchmark::State& state, std::string bytes) {
    for (auto _ : state) {
        const kx::test::GiflibFile gif(bytes);
        if (!gif.Ok()) {
            state.SkipWithError("giflib failed");
            break;
        }
        benchmark::DoNotOptimize(gif->ImageCount);
    }
    state.counters["Mpix/s"] = benchmark::Counter(
        double(PixelsOf(bytes)) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void Render(benchmark::State& state, std::string bytes) {
    kx::TGIFImage image;
    kx::TMemoryStream stream(bytes);
    image.LoadFromStream(stream);
    for (auto _ : state) {
        for (int i = 0; i < image.Count(); ++i) {
            image.Images(i).FreeBitmap();
            benchmark::DoNotOptimize(image.Images(i).Bitmap());
        }
    }
}

// Collects each run's time per iteration, then prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double logDecode = 0, logRender = 0;
        int n = 0;
        for (const auto& [name, ours] : times_) {
            if (name.rfind("ours/", 0) != 0) continue;
            const std::string file = name.substr(5);
            auto theirs = times_.find("giflib/" + file);
            auto render = times_.find("render/" + file);
            if (theirs == times_.end() || render == times_.end()) continue;
            std::printf("%-32s ours/giflib %.3f   render/ours %.3f\n", file.c_str(),
                        ours / theirs->second, render->second / ours);
            logDecode += std::log(ours / theirs->second);
            logRender += std::log(render->second / ours);
            ++n;
        }
        if (n)
            std::printf(
                "geometric mean over %d files: ours/giflib time %.3f, render/decode time %.3f\n", n,
                std::exp(logDecode / n), std::exp(logRender / n));
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const std::string& path : kx::test::FilesIn(kCorpus, ".gif")) {
        const std::string bytes = kx::test::ReadNativeFile(path);
        const std::string name = std::filesystem::path(path).filename().string();
        benchmark::RegisterBenchmark(("ours/" + name).c_str(), Ours, bytes);
        benchmark::RegisterBenchmark(("giflib/" + name).c_str(), Giflib, bytes);
        benchmark::RegisterBenchmark(("render/" + name).c_str(), Render, bytes);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
