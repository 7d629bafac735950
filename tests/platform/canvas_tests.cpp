#include "platform/canvas.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

QImage Checker(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 10, y * 10, 7));
    return img;
}

TEST(Canvas, OneToOneCopyIsExactAndClipped) {
    QImage surface(10, 10, QImage::Format_RGB32);
    surface.fill(0xffffffff);
    TCanvas canvas(&surface);
    canvas.SetClip({0, 0, 6, 6});
    canvas.StretchDraw(Bounds(2, 2, 5, 5), Checker(5, 5));
    EXPECT_EQ(canvas.Pixel(2, 2), qRgb(0, 0, 7));
    EXPECT_EQ(canvas.Pixel(5, 4), qRgb(30, 20, 7));
    EXPECT_EQ(canvas.Pixel(6, 6), 0xffffffffu);  // outside the clip
    EXPECT_EQ(canvas.Pixel(1, 1), 0xffffffffu);
    // Cut at the top and left, by the surface's edge and by the clip: what shows is the
    // picture's lower right part, each pixel in its place.
    for (const TRect clip : {TRect{0, 0, 10, 10}, TRect{1, 2, 10, 10}}) {
        surface.fill(0xffffffff);
        canvas.SetClip(clip);
        canvas.StretchDraw(Bounds(-2, -1, 5, 5), Checker(5, 5));
        for (int y = clip.Top; y < 4; ++y)
            for (int x = clip.Left; x < 3; ++x)
                EXPECT_EQ(canvas.Pixel(x, y), qRgb((x + 2) * 10, (y + 1) * 10, 7)) << x << "," << y;
        EXPECT_EQ(canvas.Pixel(3, 0), 0xffffffffu);
    }
}

TEST(Canvas, StretchRepeatsAndDropsWithoutBlending) {
    QImage surface(8, 2, QImage::Format_RGB32);
    TCanvas canvas(&surface);
    canvas.StretchDraw(Bounds(0, 0, 8, 1), Checker(4, 1));  // every column twice
    for (int x = 0; x < 8; ++x) EXPECT_EQ(canvas.Pixel(x, 0), qRgb((x / 2) * 10, 0, 7)) << x;
    canvas.StretchDraw(Bounds(0, 1, 2, 1), Checker(4, 1));  // every second column
    EXPECT_EQ(canvas.Pixel(0, 1), qRgb(10, 0, 7));
    EXPECT_EQ(canvas.Pixel(1, 1), qRgb(30, 0, 7));
}

TEST(Canvas, EightBitSourceDrawsAsItsThirtyTwoBitCopy) {
    // Drawn through the colour table, it must give what drawing the picture converted to
    // 32 bits gives: empty and short tables, colours with alpha, every index value, at its
    // own size (whole, or cut at the left so that rows start inside the source), stretched,
    // shrunk and clipped.
    QImage indexed(37, 23, QImage::Format_Indexed8);
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexed.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 31) & 0xff);
    const QList<QList<QRgb>> tables = {
        {}, {qRgb(1, 2, 3), qRgb(200, 100, 50), 0x80ff0000u}, QList<QRgb>(256, 0x00123456u)};
    const TRect dests[] = {Bounds(0, 0, 37, 23), Bounds(3, 2, 80, 50), Bounds(-5, 4, 12, 9),
                           Bounds(30, 20, 37, 23), Bounds(-4, -3, 37, 23)};
    for (qsizetype t = 0; t < tables.size(); ++t) {
        indexed.setColorTable(tables[t]);
        const QImage converted = indexed.convertToFormat(QImage::Format_RGB32);
        for (const TRect& dest : dests) {
            QImage want(64, 48, QImage::Format_RGB32), got(64, 48, QImage::Format_RGB32);
            want.fill(0xff445566);
            got.fill(0xff445566);
            TCanvas wantCanvas(&want), gotCanvas(&got);
            for (TCanvas* c : {&wantCanvas, &gotCanvas}) {
                c->SetOrigin(2, 1);
                c->SetClip({1, 1, 60, 44});
            }
            wantCanvas.StretchDraw(dest, converted);
            gotCanvas.StretchDraw(dest, indexed);
            EXPECT_EQ(got, want) << "table " << t << ", dest " << dest.Left << "," << dest.Top
                                 << " " << dest.Width() << "x" << dest.Height();
        }
    }
}

TEST(Canvas, MaskKeepsDestinationWhereBitIsSet) {
    QImage surface(4, 1, QImage::Format_RGB32);
    surface.fill(0xff112233);
    TCanvas canvas(&surface);
    QImage mask(4, 1, QImage::Format_Mono);
    mask.fill(0);
    mask.scanLine(0)[0] = 0x50;  // columns 1 and 3 transparent
    canvas.MaskedStretchDraw(Bounds(0, 0, 4, 1), Checker(4, 1), mask);
    EXPECT_EQ(canvas.Pixel(0, 0), qRgb(0, 0, 7));
    EXPECT_EQ(canvas.Pixel(1, 0), 0xff112233u);
    EXPECT_EQ(canvas.Pixel(2, 0), qRgb(20, 0, 7));
    EXPECT_EQ(canvas.Pixel(3, 0), 0xff112233u);
}

}  // namespace
}  // namespace kx
