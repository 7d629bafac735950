// GIF decoding against giflib, on the same files, from memory, in the same run:
//   ours   = TGIFImage::LoadFromStream (parse + decode of every frame)
//   giflib = DGifOpen + DGifSlurp + DGifCloseFile
// Raced as bench/race.h does it. At the end: per file giflib's time over ours (the speed-up,
// above 1 when ours is faster) and its geometric mean.
// The corpus is made by bench/corpus/make_corpus.sh into the build folder.
//   ninja -C build/bench bench_gif_decode && build/bench/bench/bench_gif_decode
#include "fixture_files.h"
#include "giflib_file.h"
#include "pictures/gif/gif.h"
#include "race.h"

#include <benchmark/benchmark.h>

#include <filesystem>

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

void Race(benchmark::State& state, const std::string& bytes) {
    bench::Race(
        state, "ours", [&] { benchmark::DoNotOptimize(DecodeOurs(bytes)); }, "giflib",
        [&] {
            if (DecodeGiflib(bytes) < 0) state.SkipWithError("giflib failed");
        },
        "speedup", [](double ours, double giflib) { return ours > 0 ? giflib / ours : 0; });
}

}  // namespace

int main(int argc, char** argv) {
    for (const std::string& path : kx::test::FilesIn(KODARIX_BENCH_CORPUS "/gif", ".gif")) {
        const std::string bytes = kx::test::ReadNativeFile(path);
        const std::string name = "gif/" + std::filesystem::path(path).filename().string();
        benchmark::RegisterBenchmark(name.c_str(), Race, bytes)->MinTime(0.3);
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter("speedup", "x giflib's speed");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
