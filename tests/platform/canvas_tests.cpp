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
