// Loading plus the first drawing of a JPEG picture against a bare libjpeg decode with the
// same settings (floating-point DCT, block smoothing, fancy upsampling) into a fresh buffer
// of the pixel format the picture ends in (blue-green-red-x rows of 32 bits; grey files as
// 8-bit quantized rows), in the same run. Each file's benchmark alternates the two in one
// loop, each going first in turn, and times each by this thread's CPU clock. Target: ours at
// most 1.05 times the bare decode, geometric mean over the corpus (made by
// bench/corpus/make_corpus.sh).
//   ninja -C build/bench bench_jpeg_decode && build/bench/bench/bench_jpeg_decode
#include "fixture_files.h"
#include "pictures/jpeg/jpeg.h"
#include "thread_clock.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <jpeglib.h>

namespace {

struct BareError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};
void BareExit(j_common_ptr c) { longjmp(reinterpret_cast<BareError*>(c->err)->jump, 1); }

// The peer: what any program would do to get these pixels, a fresh buffer each time.
bool BareDecodeInto(jpeg_decompress_struct* c, BareError* err, const std::string* bytes,
                    std::unique_ptr<unsigned char[]>* out) {
    if (setjmp(err->jump)) return false;
    jpeg_mem_src(c, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    jpeg_read_header(c, TRUE);
    c->dct_method = JDCT_FLOAT;
    c->do_block_smoothing = TRUE;
    c->do_fancy_upsampling = TRUE;
    if (c->out_color_space != JCS_GRAYSCALE) {
        c->out_color_space = JCS_EXT_BGRX;
    } else {
        c->quantize_colors = TRUE;
        c->desired_number_of_colors = 236;
    }
    jpeg_start_decompress(c);
    const size_t stride =
        (static_cast<size_t>(c->output_width) * c->output_components + 3) & ~size_t(3);
    out->reset(new unsigned char[stride * c->output_height]);
    while (c->output_scanline < c->output_height) {
        JSAMPROW rows[4];
        const unsigned n = std::min<unsigned>(std::min(c->rec_outbuf_height, 4),
                                              c->output_height - c->output_scanline);
        for (unsigned i = 0; i < n; ++i) rows[i] = out->get() + (c->output_scanline + i) * stride;
        jpeg_read_scanlines(c, rows, n);
    }
    jpeg_finish_decompress(c);
    return true;
}

bool BareDecode(const std::string& bytes) {
    jpeg_decompress_struct c{};
    BareError err{};
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = BareExit;
    jpeg_create_decompress(&c);
    std::unique_ptr<unsigned char[]> pixels;
    const bool ok = BareDecodeInto(&c, &err, &bytes, &pixels);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(pixels.get());
    return ok;
}

void LoadAndFirstDraw(const std::string& bytes, kx::TCanvas& canvas, bool draw) {
    kx::TJPEGImage jpeg;
    kx::TMemoryStream stream(bytes);
    jpeg.LoadFromStream(stream);
    if (draw) jpeg.Draw(canvas, kx::Bounds(0, 0, jpeg.Width(), jpeg.Height()));
    else jpeg.DIBNeeded();
}

// The surface of the first draw: "box" the package box of the window at its design size
// (what the program draws into), "draw" a box of 1024 x 768 (a maximized window: most of a
// large picture shows, and the box's pixels are cold after the decodes). "decode": none.
QSize SurfaceOf(const std::string& kind) {
    if (kind == "box") return {324, 237};
    if (kind == "draw") return {1024, 768};
    return {};
}

void Race(benchmark::State& state, std::string bytes, QSize size) {
    const bool draw = !size.isEmpty();
    QImage surface(draw ? size : QSize(1, 1), QImage::Format_RGB32);
    kx::TCanvas canvas(&surface);
    double bare = 0, ours = 0;
    // The two take turns at going first, so neither always finds the memory and the caches
    // the other just left.
    bool bareFirst = true;
    const auto timeBare = [&] {
        const double t0 = bench::ThreadSeconds();
        if (!BareDecode(bytes)) state.SkipWithError("decode failed");
        bare += bench::ThreadSeconds() - t0;
    };
    const auto timeOurs = [&] {
        const double t0 = bench::ThreadSeconds();
        LoadAndFirstDraw(bytes, canvas, draw);
        ours += bench::ThreadSeconds() - t0;
    };
    for (auto _ : state) {
        if (bareFirst) timeBare(), timeOurs();
        else timeOurs(), timeBare();
        bareFirst = !bareFirst;
        benchmark::DoNotOptimize(surface.constBits());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = 1000 * bare / n;
    state.counters["ours_ms"] = 1000 * ours / n;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}

// Prints each file's ratio and the geometric means, with and without the drawing.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.counters.count("ratio"))
                ratios_[r.benchmark_name()] = r.counters.at("ratio").value;
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* kind : {"box", "draw", "decode"}) {
            double logSum = 0, worst = 0;
            int n = 0;
            for (const auto& [name, ratio] : ratios_) {
                if (name.rfind(kind, 0) != 0) continue;
                logSum += std::log(ratio);
                worst = std::max(worst, ratio);
                ++n;
            }
            if (n)
                std::printf("%-6s geometric mean over %d files: ours/bare %.3f (worst %.3f)\n",
                            kind, n, std::exp(logSum / n), worst);
        }
    }

private:
    std::map<std::string, double> ratios_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> files = kx::test::FilesIn(KODARIX_BENCH_CORPUS "/jpeg", ".jpg");
    for (const char* kind : {"box", "draw", "decode"})
        for (const std::string& path : files) {
            const std::string name =
                std::string(kind) + "/" + std::filesystem::path(path).filename().string();
            benchmark::RegisterBenchmark(name.c_str(), Race, kx::test::ReadNativeFile(path),
                                         SurfaceOf(kind))
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
