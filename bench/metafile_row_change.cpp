// A row change whose package picture is an enhanced metafile written by a vector editor with
// a 1200-dpi reference device: sized by that device the picture is about 22,000 x 16,000
// pixels, of which a picture box (326 x 237) shows the top-left corner. Measured: loading
// the file through the row pictures and painting the box as the picture box view does, and
// the peak resident memory of the run (the kernel's high-water mark, reset before it).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKODARIX_BENCH=ON
//   ninja -C build-bench bench_metafile_row_change
//   build-bench/bench/bench_metafile_row_change
#include "emf_builder.h"
#include "process_memory.h"
#include "temp_dir.h"

#include "pictures/all/formats.h"
#include "pictures/image.h"
#include "pictures/row_pictures.h"
#include "platform/canvas.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdint>
#include <exception>
#include <random>
#include <string>

namespace {

using kx::test::Put16;
using kx::test::Put32;

// A4 reference device at 1200 dpi, the picture's bounds 22000 x 16000 of its pixels.
kx::test::EmfBuilder VectorEditorFile() {
    return kx::test::EmfBuilder({.boundsRight = 22000,
                                 .boundsBottom = 16000,
                                 .handles = 64,
                                 .pixelsWide = 9921,
                                 .pixelsHigh = 14031,
                                 .millimetresWide = 210,
                                 .millimetresHigh = 297});
}

// Record bodies of whole 32-bit words, as a vector editor writes them.
std::string Padded(std::string body) {
    while (body.size() % 4) body += '\0';
    return body;
}

// Paths of cubic curves, thick geometric pens, filled shapes, text with advances and a few
// photographs, spread over the whole page, as a drawing exported by a vector editor.
std::string VectorEditorEmf() {
    std::mt19937 rng(1200);
    auto uni = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo)); };
    kx::test::EmfBuilder e = VectorEditorFile();
    e.R(17, {8});             // SETMAPMODE anisotropic
    e.R(9, {22000, 16000});   // window extent
    e.R(11, {22000, 16000});  // viewport extent
    e.R(19, {2});             // winding fill
    e.R(18, {1});             // transparent text background
    for (int i = 0; i < 2500; ++i) {
        const int x = uni(0, 21000), y = uni(0, 15000), w = uni(80, 1500), h = uni(80, 1500);
        // pen: geometric, round, width 4..40 device pixels, maybe dashed
        std::string pen;
        Put32(pen, 1), Put32(pen, 0), Put32(pen, 0), Put32(pen, 0), Put32(pen, 0);
        Put32(pen, 0x00010000u | uint32_t(i % 7 == 0 ? 1 : 0));
        Put32(pen, uint32_t(uni(4, 40))), Put32(pen, 0), Put32(pen, rng() & 0xffffff);
        Put32(pen, 0), Put32(pen, 0);
        e.Raw(95, Padded(pen));
        e.R(39, {2, 0, int32_t(rng() & 0xffffff), 0});
        e.R(37, {1}), e.R(37, {2});
        switch (i % 4) {
            case 0: e.R(42, {x, y, x + w, y + h}); break;  // ellipse
            case 1: e.R(43, {x, y, x + w, y + h}); break;  // rectangle
            default: {                                     // a closed path of curves
                std::string path;
                Put32(path, 0), Put32(path, 0), Put32(path, 0), Put32(path, 0);
                const int n = 3 * uni(4, 12);
                Put32(path, uint32_t(n));
                for (int k = 0; k < n; ++k)
                    Put16(path, uint32_t(x + uni(0, w))), Put16(path, uint32_t(y + uni(0, h)));
                e.R(59, {});
                e.R(27, {x, y});
                e.Raw(88, Padded(path));  // POLYBEZIERTO16
                e.R(61, {});
                e.R(60, {});
                e.R(63, {0, 0, 0, 0});  // stroke and fill
                break;
            }
        }
        e.R(37, {int32_t(0x80000007)}), e.R(37, {int32_t(0x80000000)});
        e.R(40, {1}), e.R(40, {2});
    }
    // Text: 10 and 24 point Sans at 1200 dpi, with advances.
    for (int i = 0; i < 300; ++i) {
        std::string font;
        Put32(font, 3), Put32(font, uint32_t(i % 2 ? -167 : -400));
        for (int k = 0; k < 3; ++k) Put32(font, 0);
        Put32(font, 400), Put32(font, 0), Put32(font, 0);
        for (char16_t c : std::u16string(u"DejaVu Sans")) Put16(font, c);
        font.resize(4 + 92, '\0');
        e.Raw(82, Padded(font));
        e.R(37, {3});
        const std::u16string text = u"SOT-23 package, pin 1 marking";
        std::string t;
        for (int k = 0; k < 4; ++k) Put32(t, 0);
        Put32(t, 1), Put32(t, 0), Put32(t, 0);
        Put32(t, uint32_t(uni(0, 20000))), Put32(t, uint32_t(uni(0, 15000)));
        Put32(t, uint32_t(text.size())), Put32(t, 76), Put32(t, 0);
        for (int k = 0; k < 4; ++k) Put32(t, 0);
        Put32(t, uint32_t(76 + 2 * ((text.size() + 1) & ~size_t(1))));
        for (char16_t c : text) Put16(t, c);
        if (text.size() % 2) Put16(t, 0);
        for (size_t k = 0; k < text.size(); ++k) Put32(t, uint32_t(i % 2 ? 90 : 220));
        e.Raw(84, Padded(t));
        e.R(37, {int32_t(0x8000000D)});
        e.R(40, {3});
    }
    // Photographs: 24-bit 400 x 300 bitmaps stretched over 4000 x 3000 device pixels.
    for (int i = 0; i < 4; ++i) {
        const int w = 400, h = 300, stride = (w * 3 + 3) & ~3;
        std::string r;
        for (int k = 0; k < 4; ++k) Put32(r, 0);
        const int x = i % 2 ? 0 : 11000, y = i < 2 ? 0 : 8000;
        Put32(r, uint32_t(x)), Put32(r, uint32_t(y)), Put32(r, 0), Put32(r, 0);
        Put32(r, uint32_t(w)), Put32(r, uint32_t(h));
        Put32(r, 80), Put32(r, 40), Put32(r, 120), Put32(r, uint32_t(stride * h));
        Put32(r, 0), Put32(r, 0x00CC0020), Put32(r, 4000), Put32(r, 3000);
        Put32(r, 40), Put32(r, uint32_t(w)), Put32(r, uint32_t(h)), Put16(r, 1), Put16(r, 24);
        for (int k = 0; k < 6; ++k) Put32(r, 0);
        for (int k = 0; k < stride * h; ++k) r += char(rng());
        e.Raw(81, Padded(r));
    }
    return e.Bytes(46570, 33870);
}

void BM_RowChangeHugeMetafile(benchmark::State& state) {
    kx::RegisterPictureFormats();
    const kx::test::TempDir dir;
    const std::string emf = VectorEditorEmf();
    try {
        dir.Write("Packages/SOT-23.emf", emf);
    } catch (const std::exception&) {
        state.SkipWithError("cannot write the picture");
        return;
    }
    const std::string& baseFolder = dir.path();
    kx::TImage image1;
    image1.SetBounds(1, 1, 326, 237);
    QImage buffer(326, 237, QImage::Format_RGB32);
    kx::TCanvas canvas(&buffer);
    kx::test::ResetPeakResident();
    const long before = kx::test::StatusKilobytes("VmHWM:");
    for (auto _ : state) {
        std::string corpus = "Packages";
        kx::EnsureTrailingSeparator(corpus);
        image1.Picture().Clear();
        kx::ShowRowPicture(image1.Picture(), baseFolder, corpus, "none", "SOT-23.emf");
        buffer.fill(0xfff0f0f0u);
        canvas.SetOrigin(0, 0);
        canvas.ResetClip();
        image1.Paint(canvas);
        benchmark::DoNotOptimize(buffer.constBits());
    }
    state.counters["picture_w"] = image1.Picture().Width();
    state.counters["picture_h"] = image1.Picture().Height();
    state.counters["file_kb"] = double(emf.size()) / 1024;
    const long peak = kx::test::StatusKilobytes("VmHWM:");
    state.counters["peak_rss_mb"] = double(peak) / 1024;
    state.counters["peak_growth_mb"] = double(peak - before) / 1024;
}
BENCHMARK(BM_RowChangeHugeMetafile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
