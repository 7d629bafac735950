// Loading plus the first drawing of a JPEG picture against a bare libjpeg decode with the
// same settings (floating-point DCT, block smoothing, fancy upsampling, blue-green-red
// output), in the same run. Target: the picture class within 1.1 times the bare decode.
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKODARIX_BENCH=ON
//   ninja -C build-bench bench_jpeg_decode && build-bench/bench/bench_jpeg_decode
#include "pictures/jpeg/jpeg.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// A photo-like test picture: smooth gradients, hard edges and some texture.
std::string MakeJpeg(int kWidth, int kHeight, bool progressive, bool gray) {
    const int comps = gray ? 1 : 3;
    std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * comps);
    unsigned seed = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 15) - 8;
            const bool disc = (x - 600) * (x - 600) + (y - 300) * (y - 300) < 150 * 150;
            for (int c = 0; c < comps; ++c) {
                double v =
                    128 + 90 * std::sin(x / (40.0 + 13 * c)) * std::cos(y / (55.0 - 7 * c)) + noise;
                if (disc) v = 255 - v / 2;
                if ((x / 64 + y / 64) % 7 == 0) v = 30.0 * c;
                rgb[(static_cast<size_t>(y) * kWidth + x) * comps + c] =
                    static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
            }
        }
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = comps;
    c.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(c.next_scanline) * kWidth * comps];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::string bytes(reinterpret_cast<char*>(out), outSize);
    jpeg_destroy_compress(&c);
    free(out);
    return bytes;
}

// Argument: 0 baseline 4:2:0 colour, 1 progressive colour, 2 grayscale (8-bit output), at
// 1024 x 768; 3 to 5 the same at 320 x 240, the size of a picture in a picture box.
const std::string& Picture(int64_t arg) {
    static const std::string pictures[] = {
        MakeJpeg(1024, 768, false, false), MakeJpeg(1024, 768, true, false),
        MakeJpeg(1024, 768, false, true),  MakeJpeg(320, 240, false, false),
        MakeJpeg(320, 240, true, false),   MakeJpeg(320, 240, false, true)};
    return pictures[arg];
}
QImage SurfaceFor(int64_t arg) {
    return arg < 3 ? QImage(1024, 768, QImage::Format_RGB32)
                   : QImage(320, 240, QImage::Format_RGB32);
}

struct BareError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};
void BareExit(j_common_ptr c) { longjmp(reinterpret_cast<BareError*>(c->err)->jump, 1); }

bool BareDecodeInto(jpeg_decompress_struct* c, BareError* err, const std::string* bytes,
                    std::vector<unsigned char>* out) {
    if (setjmp(err->jump)) return false;
    jpeg_mem_src(c, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    jpeg_read_header(c, TRUE);
    c->dct_method = JDCT_FLOAT;
    c->do_block_smoothing = TRUE;
    c->do_fancy_upsampling = TRUE;
    if (c->out_color_space != JCS_GRAYSCALE) c->out_color_space = JCS_EXT_BGR;
    else {
        c->quantize_colors = TRUE;
        c->desired_number_of_colors = 236;
    }
    jpeg_start_decompress(c);
    const size_t stride =
        (static_cast<size_t>(c->output_width) * c->output_components + 3) & ~size_t(3);
    out->resize(stride * c->output_height);
    while (c->output_scanline < c->output_height) {
        JSAMPROW rows[4];
        const unsigned n = std::min<unsigned>(std::min(c->rec_outbuf_height, 4),
                                              c->output_height - c->output_scanline);
        for (unsigned i = 0; i < n; ++i) rows[i] = out->data() + (c->output_scanline + i) * stride;
        jpeg_read_scanlines(c, rows, n);
    }
    jpeg_finish_decompress(c);
    return true;
}

bool BareDecode(const std::string& bytes, std::vector<unsigned char>& pixels) {
    jpeg_decompress_struct c{};
    BareError err{};
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = BareExit;
    jpeg_create_decompress(&c);
    const bool ok = BareDecodeInto(&c, &err, &bytes, &pixels);
    jpeg_destroy_decompress(&c);
    return ok;
}

void LoadAndFirstDraw(const std::string& bytes, kx::TCanvas& canvas, bool draw = true) {
    kx::TJPEGImage jpeg;
    kx::TMemoryStream stream(bytes);
    jpeg.LoadFromStream(stream);
    if (draw) jpeg.Draw(canvas, kx::Bounds(0, 0, jpeg.Width(), jpeg.Height()));
    else jpeg.DIBNeeded();
}

void BM_BareLibjpeg(benchmark::State& state) {
    const std::string& bytes = Picture(state.range(0));
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        if (!BareDecode(bytes, pixels)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_LoadAndFirstDraw(benchmark::State& state) {
    const std::string& bytes = Picture(state.range(0));
    QImage surface = SurfaceFor(state.range(0));
    kx::TCanvas canvas(&surface);
    for (auto _ : state) {
        LoadAndFirstDraw(bytes, canvas);
        benchmark::DoNotOptimize(surface.constBits());
    }
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The two, alternating within one loop (range 1: 0 = decoding only, without the drawing), each
// timed by this thread's CPU clock: on a shared machine the load changes over seconds, and both
// sides see the same share of it.
void BM_Ratio(benchmark::State& state) {
    const std::string& bytes = Picture(state.range(0));
    std::vector<unsigned char> pixels;
    QImage surface = SurfaceFor(state.range(0));
    kx::TCanvas canvas(&surface);
    double bare = 0, ours = 0;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        BareDecode(bytes, pixels);
        double t1 = ThreadSeconds();
        LoadAndFirstDraw(bytes, canvas, state.range(1) != 0);
        double t2 = ThreadSeconds();
        bare += t1 - t0;
        ours += t2 - t1;
    }
    state.counters["bare_ms"] = 1000 * bare / static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1000 * ours / static_cast<double>(state.iterations());
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}

BENCHMARK(BM_BareLibjpeg)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndFirstDraw)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratio)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
