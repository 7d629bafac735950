// Frame bitmaps, masks, palettes, dithering and the frame draw.
#include "drawing.h"
#include "gif_writer.h"

#include "pictures/gif/gif.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

constexpr auto Picture = &LoadGraphic<TGIFImage>;

constexpr QRgb kRed = 0xffff0000, kBlue = 0xff0000ff, kWhite = 0xffffffff;

// A frame whose data stops early keeps only the rows the data reached; the rows below are
// its fill (the transparent index, else 0). Drawn at its size and stretched both ways, it
// must look exactly like the same frame with every row stored.
TEST(GifRender, AFrameCutShortDrawsLikeItsFilledOutFrame) {
    const std::vector<uint32_t> table = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF,
                                         0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080};
    constexpr int kW = 24, kH = 40;
    struct Case {
        const char* name;
        bool interlaced;
        int transparent;
        int delivered;  // pixels the data holds, in delivery order
    } cases[] = {
        {"plain, fill 0", false, -1, 36},
        {"plain, transparent fill", false, 5, 36},
        {"interlaced, first pass cut", true, -1, 3 * kW},
        {"interlaced, transparent fill", true, 5, 3 * kW + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> delivered;
        for (int i = 0; i < c.delivered; ++i) delivered.push_back(uint8_t((i * 7 + i / 5) % 8));
        GifBuilder cut;
        cut.Header(kW, kH, table);
        if (c.transparent >= 0) cut.GraphicControl(0, 0, c.transparent);
        cut.ImageRaw(0, 0, kW, kH, char(3) + SubBlocks(LzwEncode(delivered, 3)), c.interlaced);
        auto shortFrame = Picture(cut.Trailer().Bytes());
        TGIFSubImage& frame = shortFrame->Images(0);
        ASSERT_NE(frame.Bitmap(), nullptr);
        EXPECT_LT(frame.Bitmap()->Height(), kH) << "rows past the data kept";

        GifBuilder whole;
        whole.Header(kW, kH, table);
        if (c.transparent >= 0) whole.GraphicControl(0, 0, c.transparent);
        auto fullFrame =
            Picture(whole.Image(0, 0, kW, kH, frame.Pixels().Flatten(), 3).Trailer().Bytes());
        for (const TRect& dest : {TRect{3, 2, 3 + kW, 2 + kH}, TRect{0, 0, 2 * kW + 5, 2 * kH + 1},
                                  TRect{1, 1, 11, 14}}) {
            Surface got(60, 90, 0xff336699), want(60, 90, 0xff336699);
            shortFrame->Draw(got.canvas, dest);
            fullFrame->Draw(want.canvas, dest);
            EXPECT_EQ(got.image, want.image) << dest.Width() << " x " << dest.Height();
        }
    }
}

TEST(GifRender, PlainBitmapTakesTheFramePalette) {
    // Global table of 4, local table of 2 on the second frame; the rest of the 256 are black.
    auto g = Picture(GifBuilder()
                         .Header(2, 1, {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF})
                         .Image(0, 0, 2, 1, {1, 3}, 2)
                         .Image(0, 0, 2, 1, {0, 1}, 2, false, {0x112233, 0x445566})
                         .Trailer()
                         .Bytes());
    const QImage& first = g->Images(0).Bitmap()->Image();
    EXPECT_EQ(first.format(), QImage::Format_Indexed8);
    ASSERT_EQ(first.colorTable().size(), 256);
    EXPECT_EQ(first.pixelIndex(1, 0), 3);
    EXPECT_EQ(first.pixel(0, 0), kBlue);
    EXPECT_EQ(first.colorTable()[4], 0xff000000);
    EXPECT_EQ(*g->Images(0).Palette(), *g->Palette());
    EXPECT_EQ(g->Images(1).Bitmap()->Image().pixel(1, 0), 0xff445566);
    EXPECT_EQ(g->Images(1).Palette()->size(), 2u);
}

TEST(GifRender, MaskOnlyWhereTheTransparentIndexOccurs) {
    const std::vector<uint32_t> table = {0xFF0000, 0x0000FF};
    struct Case {
        const char* name;
        int transparentIndex;
        std::vector<uint8_t> pixels;
        bool mask;
        std::vector<QRgb> drawn;  // the 3 x 1 target after drawing over white
    } cases[] = {
        {"no transparent colour", -1, {0, 1, 0}, false, {kRed, kBlue, kRed}},
        {"transparent colour absent", 1, {0, 0, 0}, false, {kRed, kRed, kRed}},
        {"transparent colour present", 1, {0, 1, 0}, true, {kRed, kWhite, kRed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifBuilder b;
        b.Header(3, 1, table);
        if (c.transparentIndex >= 0) b.GraphicControl(0, 0, c.transparentIndex);
        auto g = Picture(b.Image(0, 0, 3, 1, c.pixels, 2).Trailer().Bytes());
        EXPECT_EQ(g->Images(0).HasMask(), c.mask);
        Surface s(3, 1);
        g->Draw(s.canvas, {0, 0, 3, 1});
        EXPECT_EQ((std::vector<QRgb>{s.At(0, 0), s.At(1, 0), s.At(2, 0)}), c.drawn);
        if (c.mask) {
            const QImage& mask = g->Images(0).Mask();
            EXPECT_EQ(mask.format(), QImage::Format_Mono);
            EXPECT_EQ(mask.scanLine(0)[0] & 0xE0, 0x40);  // leftmost pixel in the top bit
        }
    }
}

TEST(GifRender, CubeLookupFigures) {
    ScreenDepth depth(8);
    struct Case {
        uint32_t rgb;
        int index;
    } cases[] = {{0xFFFFFF, 215}, {0x181818, 0},   {0x303030, 43},
                 {0x000000, 0},   {0xFF0000, 180}, {0x2F2F2F, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        auto g = Picture(
            GifBuilder().Header(1, 1, {c.rgb, 0}).Image(0, 0, 1, 1, {0}, 2).Trailer().Bytes());
        const QImage& bmp = g->Images(0).Bitmap()->Image();
        EXPECT_EQ(bmp.pixelIndex(0, 0), c.index);
        EXPECT_EQ(g->Images(0).Palette()->size(), 216u);
    }
}

TEST(GifRender, DitheringSpreadsTheErrorAndSkipsTransparentPixels) {
    ScreenDepth depth(8);
    // Mid grey lies between two cube levels: both appear, and they average to the grey.
    auto grey = Picture(GifBuilder()
                            .Header(16, 16, {0x808080, 0})
                            .Image(0, 0, 16, 16, std::vector<uint8_t>(256, 0), 2)
                            .Trailer()
                            .Bytes());
    const QImage& bmp = grey->Images(0).Bitmap()->Image();
    int sum = 0, levels[6] = {};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int k = bmp.pixelIndex(x, y) / 36;
            ++levels[k];
            sum += k * 51;
        }
    EXPECT_EQ(levels[2] + levels[3], 256);
    EXPECT_GT(levels[2], 0);
    EXPECT_GT(levels[3], 0);
    EXPECT_NEAR(sum / 256.0, 128.0, 4.0);  // without diffusion: all 102

    // A traced example: grey 128 over 3 x 2. The first row runs left to right over error
    // entries 0 to 2; the second runs right to left from entry 4, so its right pixel sees no
    // error from above and its middle one sees entry 3 (the running value left at row end).
    auto small = Picture(GifBuilder()
                             .Header(3, 2, {0x808080, 0})
                             .Image(0, 0, 3, 2, std::vector<uint8_t>(6, 0), 2)
                             .Trailer()
                             .Bytes());
    const QImage& traced = small->Images(0).Bitmap()->Image();
    EXPECT_EQ((std::vector<int>{traced.pixelIndex(0, 0), traced.pixelIndex(1, 0),
                                traced.pixelIndex(2, 0), traced.pixelIndex(0, 1),
                                traced.pixelIndex(1, 1), traced.pixelIndex(2, 1)}),
              (std::vector<int>{86, 86, 86, 129, 129, 86}));

    // A transparent pixel takes no part in the diffusion: the row around it dithers as if
    // it were not there, and it carries the cube index of the transparent colour.
    const std::vector<uint32_t> table = {0x707070, 0x909090, 0xFFFFFF, 0};
    auto with = Picture(GifBuilder()
                            .Header(5, 1, table)
                            .GraphicControl(0, 0, 2)
                            .Image(0, 0, 5, 1, {0, 1, 2, 1, 0}, 2)
                            .Trailer()
                            .Bytes());
    auto without = Picture(
        GifBuilder().Header(4, 1, table).Image(0, 0, 4, 1, {0, 1, 1, 0}, 2).Trailer().Bytes());
    const QImage& a = with->Images(0).Bitmap()->Image();
    const QImage& b = without->Images(0).Bitmap()->Image();
    EXPECT_EQ((std::vector<int>{a.pixelIndex(0, 0), a.pixelIndex(1, 0), a.pixelIndex(3, 0),
                                a.pixelIndex(4, 0)}),
              (std::vector<int>{b.pixelIndex(0, 0), b.pixelIndex(1, 0), b.pixelIndex(2, 0),
                                b.pixelIndex(3, 0)}));
    EXPECT_EQ(a.pixelIndex(2, 0), 215);
    EXPECT_TRUE(with->Images(0).HasMask());
}

TEST(GifRender, NoColourTableAtAll) {
    const std::string bytes =
        GifBuilder().Header(2, 2).Image(0, 0, 2, 2, {1, 1, 1, 1}, 2).Trailer().Bytes();
    {
        auto g = Picture(bytes);
        Surface s(2, 2);
        try {
            g->Draw(s.canvas, {0, 0, 2, 2});
            ADD_FAILURE() << "no error";
        } catch (const GIFException& e) {
            EXPECT_EQ(e.Message(), "No global or local color table defined");
        }
        EXPECT_THROW(g->Images(0).Bitmap(),
                     GIFException);  // nothing half-made is kept: it tries again
        EXPECT_THROW(g->Palette(), GIFException);
    }
    ScreenDepth depth(8);
    auto g = Picture(bytes);
    Surface s(2, 2);
    g->Draw(s.canvas, {0, 0, 2, 2});
    EXPECT_EQ(s.At(1, 1), 0xff000000);
    EXPECT_EQ(g->Palette()->size(), 216u);
}

TEST(GifRender, FramePlacementScalesWithRounding) {
    // A 20 x 20 frame at 10,10 of a 40 x 40 screen, drawn into 0,0-80,80, covers 20,20-60,60.
    auto g = Picture(GifBuilder()
                         .Header(40, 40, {0xFF0000, 0})
                         .Image(10, 10, 20, 20, std::vector<uint8_t>(400, 0), 2)
                         .Trailer()
                         .Bytes());
    Surface s(90, 90);
    g->Draw(s.canvas, {0, 0, 80, 80});
    for (auto [x, y, want] : {std::tuple{19, 19, kWhite},
                              {20, 20, kRed},
                              {59, 59, kRed},
                              {60, 60, kWhite},
                              {59, 20, kRed},
                              {20, 60, kWhite}})
        EXPECT_EQ(s.At(x, y), want) << x << "," << y;
    // Odd scales round: 3 of 7 across 10 is 4.29 -> 4, and 5 of 7 is 7.14 -> 7.
    auto h = Picture(
        GifBuilder().Header(7, 1, {0xFF0000, 0}).Image(3, 0, 2, 1, {0, 0}, 2).Trailer().Bytes());
    Surface t(10, 1);
    h->Draw(t.canvas, {0, 0, 10, 1});
    EXPECT_EQ((std::vector<QRgb>{t.At(3, 0), t.At(4, 0), t.At(6, 0), t.At(7, 0)}),
              (std::vector<QRgb>{kWhite, kRed, kRed, kWhite}));
}

TEST(GifRender, TilingCoversTheTarget) {
    // A 10 x 10 frame whose top-left pixel is red, tiled over 25 x 25: 9 copies, the last
    // row and column reaching 5 pixels past the target.
    std::vector<uint8_t> pixels(100, 1);
    pixels[0] = 0;
    auto g = Picture(GifBuilder()
                         .Header(10, 10, {0xFF0000, 0x0000FF})
                         .Image(0, 0, 10, 10, pixels, 2)
                         .Trailer()
                         .Bytes());
    g->DrawOptions |= goPaintTiled;
    Surface s(40, 40);
    g->Draw(s.canvas, {0, 0, 25, 25});
    int red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) red += s.At(x, y) == kRed;
    EXPECT_EQ(red, 9);
    EXPECT_EQ(s.At(20, 20), kRed);
    EXPECT_EQ(s.At(29, 29), kBlue);
    EXPECT_EQ(s.At(30, 30), kWhite);
}

TEST(GifRender, StillPictureShowsTheStillFrame) {
    auto g = Picture(GifBuilder()
                         .Header(1, 1, {0xFF0000, 0x0000FF})
                         .Image(0, 0, 1, 1, {0}, 2)
                         .Image(0, 0, 1, 1, {1}, 2)
                         .Trailer()
                         .Bytes());
    g->DrawOptions &= GIFPaintOptions(~goPaintAnimate);  // two frames would animate otherwise
    struct Case {
        int stillIndex;
        QRgb want;
    } cases[] = {{-1, kRed}, {1, kBlue}, {2, kRed}};
    for (const Case& c : cases) {
        g->StillFrameIndex = c.stillIndex;
        Surface s(1, 1);
        g->Draw(s.canvas, {0, 0, 1, 1});
        EXPECT_EQ(s.At(0, 0), c.want) << c.stillIndex;
    }
}

TEST(GifRender, ColourLookupOutsideTheTable) {
    auto g = Picture(GifBuilder().Header(1, 1, {0x102030, 0x405060}, 7).Trailer().Bytes());
    std::vector<std::string> warnings;
    g->WarningHook = [&](TGIFImage*, int, const std::string& m) { warnings.push_back(m); };
    EXPECT_EQ(g->Header().BackgroundColor(), (TGIFColor{0x10, 0x20, 0x30}));
    EXPECT_EQ(warnings, std::vector<std::string>{"Invalid color index"});
    auto empty = Picture(GifBuilder().Header(1, 1).Trailer().Bytes());
    EXPECT_THROW(empty->Header().BackgroundColor(), GIFException);
}

}  // namespace
}  // namespace kx::test
