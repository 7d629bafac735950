// Loading plus the first drawing of a JPEG picture against a bare libjpeg decode with the
// same settings (floating-point DCT, block smoothing, fancy upsampling) into a fresh buffer
// of the pixel format the picture ends in (blue-green-red-x rows of 32 bits; grey files as
// 8-bit quantized rows), in the same run, raced as bench/race.h does it. Target: ours at
// most 1.05 times the bare decode, geometric mean over the corpus (made by
// bench/corpus/make_corpus.sh). The peer's rows lie where new[] puts them, so some start at
// multiples of 32 bytes, which libjpeg-turbo's colour conversion writes past the caches;
// ours never do (jpeg.cpp, ColourBitmap): most of our lead on small colour files is that.
//   ninja -C build/bench bench_jpeg_decode &&
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_jpeg_decode
#include "fixture_files.h"
#include "pictures/jpeg/jpeg.h"
#include "race.h"
#include "widgets/image_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// The rows that show copied into the top left of a surface, as any program must do to
// show the pixels: 32-bit rows as they are, 8-bit ones through the colour map.
void CopyShown(const jpeg_decompress_struct& c, const unsigned char* pixels, QImage& surface) {
    const size_t stride =
        (static_cast<size_t>(c.output_width) * c.output_components + 3) & ~size_t(3);
    const int w = std::min(static_cast<int>(c.output_width), surface.width());
    const int h = std::min(static_cast<int>(c.output_height), surface.height());
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = pixels + static_cast<size_t>(y) * stride;
        auto* dst = reinterpret_cast<QRgb*>(surface.scanLine(y));
        if (c.output_components == 4) {
            std::memcpy(dst, src, static_cast<size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) dst[x] = qGray(c.colormap[0][src[x]], 0, 0) * 0x010101u;
    }
}

// The peer's decode; with a surface, followed by the copy of what shows into it.
bool BareDecode(const std::string& bytes, QImage* shown = nullptr) {
    jpeg_decompress_struct c{};
    BareError err{};
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = BareExit;
    jpeg_create_decompress(&c);
    std::unique_ptr<unsigned char[]> pixels;
    const bool ok = BareDecodeInto(&c, &err, &bytes, &pixels);
    if (ok && shown) CopyShown(c, pixels.get(), *shown);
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

// The window's way: the picture loaded into the box's container, then the box's first
// paint (the backdrop under the picture's part, decoding and drawing, the copy of that part
// to the window) rendered into an image of the box's size.
void LoadAndFirstPaint(const std::string& bytes, kx::TImageView& box, QImage& window) {
    auto jpeg = std::make_unique<kx::TJPEGImage>();
    kx::TMemoryStream stream(bytes);
    jpeg->LoadFromStream(stream);
    box.Picture().Assign(std::move(jpeg));
    box.render(&window, QPoint(), QRegion(), QWidget::DrawChildren);
}

// The kinds of race:
//   box     ours loads and draws into the package box of the window at its design size
//           (what the program draws into); the peer decodes.
//   draw    the same into a box of 1024 x 768 (a maximized window: most of a large picture
//           shows, and the box's pixels are cold after the decodes); the peer decodes.
//   copied  as draw, but the peer also copies what shows into a surface of that size.
//   decode  ours loads and decodes; the peer decodes.
//   window  ours loads into a picture box widget of the design size and paints it as the
//           window does; the peer decodes and copies what shows into a surface of that size.
QSize SurfaceOf(const std::string& kind) {
    if (kind == "box" || kind == "window") return {324, 237};
    if (kind == "draw" || kind == "copied") return {1024, 768};
    return {};
}

void Race(benchmark::State& state, const std::string& bytes, const std::string& kind) {
    const QSize size = SurfaceOf(kind);
    const bool draw = !size.isEmpty();
    QImage surface(draw ? size : QSize(1, 1), QImage::Format_RGB32);
    QImage peerSurface(size, QImage::Format_RGB32);
    QImage* const peerShows = kind == "copied" || kind == "window" ? &peerSurface : nullptr;
    kx::TCanvas canvas(&surface);
    kx::TImageView box;
    box.resize(size.isEmpty() ? QSize(1, 1) : size);
    bench::Race(
        state, "ours",
        [&] {
            if (kind == "window") LoadAndFirstPaint(bytes, box, surface);
            else LoadAndFirstDraw(bytes, canvas, draw);
            benchmark::DoNotOptimize(surface.constBits());
        },
        "bare",
        [&] {
            if (!BareDecode(bytes, peerShows)) state.SkipWithError("decode failed");
        },
        "ratio", [](double ours, double bare) { return bare > 0 ? ours / bare : 0; });
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> files = kx::test::FilesIn(KODARIX_BENCH_CORPUS "/jpeg", ".jpg");
    QApplication app(argc, argv);  // the picture box is a widget
    for (const char* kind : {"box", "draw", "copied", "decode", "window"})
        for (const std::string& path : files) {
            const std::string name =
                std::string(kind) + "/" + std::filesystem::path(path).filename().string();
            benchmark::RegisterBenchmark(name.c_str(), Race, kx::test::ReadNativeFile(path),
                                         std::string(kind))
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter("ratio", "ours/bare");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
