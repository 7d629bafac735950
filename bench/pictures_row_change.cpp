// A row change of the table: from the start of the row-selected handler to both pictures
// loaded into their picture boxes (two files of about 10 KB, found by existence and loaded
// through the registry and the container). Bitmaps always; GIF files when at least two exist
// under tests/pictures/gif/data or sample-data (the two nearest that size).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKODARIX_BENCH=ON
//   ninja -C build-bench bench_pictures_row_change
//   build-bench/bench/bench_pictures_row_change
#include "fixture_files.h"
#include "temp_dir.h"

#include "pictures/all/formats.h"
#include "pictures/image.h"
#include "pictures/row_pictures.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Put(std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A bottom-up bmp of noise: 8 bits with a 256-colour table, or 24 bits.
std::string NoiseBmp(int w, int h, int bits) {
    const int colours = bits == 8 ? 256 : 0;
    const int stride = (w * bits + 31) / 32 * 4;
    const uint32_t off = 54 + 4 * static_cast<uint32_t>(colours);
    std::string f = "BM";
    Put(f, off + static_cast<uint32_t>(stride * h), 4), Put(f, 0, 4), Put(f, off, 4);
    Put(f, 40, 4), Put(f, static_cast<uint32_t>(w), 4), Put(f, static_cast<uint32_t>(h), 4),
        Put(f, 1, 2);
    Put(f, static_cast<uint32_t>(bits), 2);
    for (int i = 0; i < 6; ++i) Put(f, 0, 4);
    for (int i = 0; i < colours; ++i) Put(f, static_cast<uint32_t>(i * 0x010203), 4);
    uint32_t seed = 12345;
    for (int i = 0; i < stride * h; ++i) {
        seed = seed * 1103515245u + 12345u;
        f += static_cast<char>(seed >> 16);
    }
    return f;
}

// Two GIF files closest to 10 KB from the test data and the sample data, if any.
std::vector<std::string> TenKilobyteGifs() {
    std::vector<std::pair<qint64, QString>> found;
    for (const char* dir : {"/tests/pictures/gif/data", "/sample-data"}) {
        QDirIterator it(QString::fromUtf8(KODARIX_SOURCE_DIR) + dir, {"*.gif", "*.GIF"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            found.push_back({std::abs(info.size() - 10240), info.filePath()});
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (size_t i = 0; i < found.size() && i < 2; ++i)
        out.push_back(kx::test::ReadNativeFile(found[i].second.toStdString()));
    return out;
}

void RowChange(benchmark::State& state, const std::string& package, const std::string& pinout,
               const std::string& ext) {
    kx::RegisterPictureFormats();
    kx::test::TempDir dir;
    dir.Write("Packages/SOT-23" + ext, package);
    dir.Write("Base/KT315" + ext, pinout);
    const std::string& baseFolder = dir.path();
    kx::TImage image1, image2;
    image1.SetBounds(1, 1, 326, 237);
    image2.SetBounds(1, 1, 360, 237);
    // The cells name the files without extension; ".gif" is appended by the lookup, so the
    // bitmaps are reached through the fallback name as the program would reach them.
    const std::string cell1 = ext == ".gif" ? "SOT-23" : "none",
                      cell2 = ext == ".gif" ? "KT315" : "none";
    const std::string default1 = ext == ".gif" ? "Default.gif" : "SOT-23" + ext;
    const std::string default2 = ext == ".gif" ? "Default.gif" : "KT315" + ext;
    for (auto _ : state) {
        std::string corpus = "Packages", cokol = "Base";
        kx::EnsureTrailingSeparator(corpus);
        kx::EnsureTrailingSeparator(cokol);
        kx::ShowRowPicture(image1.Picture(), baseFolder, corpus, cell1, default1);
        kx::ShowRowPicture(image2.Picture(), baseFolder, cokol, cell2, default2);
        benchmark::DoNotOptimize(image1.Picture().Graphic());
        benchmark::DoNotOptimize(image2.Picture().Graphic());
    }
    state.counters["bytes"] = static_cast<double>(package.size() + pinout.size());
}

void BM_RowChangeBitmaps(benchmark::State& state) {
    RowChange(state, NoiseBmp(100, 96, 8), NoiseBmp(58, 58, 24), ".bmp");
}
BENCHMARK(BM_RowChangeBitmaps)->Unit(benchmark::kMicrosecond);

void BM_RowChangeGifs(benchmark::State& state) {
    const std::vector<std::string> gifs = TenKilobyteGifs();
    if (gifs.size() < 2) {
        state.SkipWithError("no GIF files yet");
        return;
    }
    RowChange(state, gifs[0], gifs[1], ".gif");
}
BENCHMARK(BM_RowChangeGifs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
