// TBitmap: a raster picture. It is the bmp graphic class, and the pixel store that decoded
// JPEG pictures, GIF frames and the animation's buffers use.
#pragma once
#include "pictures/graphic.h"

#include <QImage>
#include <memory>

namespace kx {

class TBitmap : public TGraphic {
    KX_GRAPHIC_CLASS(TBitmap, nullptr)

public:
    TBitmap() = default;
    ~TBitmap() override;

    // The pixels. Indexed formats (Mono, Indexed8) carry their colour table; others are
    // RGB32 (or ARGB32 where an alpha channel matters).
    const QImage& Image() const { return image_; }
    // Replaces the pixels (and palette); raises changed.
    void Assign(QImage image, HPALETTE palette = nullptr);
    // A true-colour bitmap of the given size, filled with black (buffers, internal bitmap).
    void SetSize(int width, int height);
    int PixelBits() const { return image_.isNull() ? 0 : image_.depth(); }
    // A canvas over the pixels (converted to true colour on first use); drawing on it
    // raises this bitmap's change notification.
    TCanvas& Canvas();

    // Drawing a bitmap: stretched colour-on-colour to the rectangle; through the mask when
    // the transparent flag is on (the bottom-left pixel's colour is then transparent).
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool PaintsEveryPixel() const override { return !Transparent(); }
    bool Empty() const override {
        return image_.isNull() || image_.width() == 0 || image_.height() == 0;
    }
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    HPALETTE Palette() const override { return palette_; }
    void SetPalette(HPALETTE palette);
    // The pixels as RGB32, converted once per change. A thread that makes a bitmap ahead of
    // drawing (and owns it until then) may call it to have that work done there.
    const QImage& DisplayImage() const;

    // The bmp reader (bitmap_reader.cpp).
    void LoadFromStream(TStream& stream) override;

private:
    QImage image_;
    HPALETTE palette_;
    std::unique_ptr<TCanvas> canvas_;
    mutable QImage display_;
};

// A Format_Mono mask (1 = transparent) of the pixels equal to the bottom-left pixel.
QImage MaskFromBottomLeftColour(const QImage& image);

}  // namespace kx
