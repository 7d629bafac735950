#include "bitmap.h"

namespace kx {

TBitmap::~TBitmap() = default;

void TBitmap::Assign(QImage image, HPALETTE palette) {
    canvas_.reset();
    display_ = QImage();
    image_ = std::move(image);
    palette_ = std::move(palette);
    if (palette_) PaletteModified = true;
    Changed(this);
}

void TBitmap::SetSize(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(0xff000000u);
    Assign(std::move(img));
}

void TBitmap::SetPalette(HPALETTE palette) {
    palette_ = std::move(palette);
    PaletteModified = true;
    Changed(this);
}

TCanvas& TBitmap::Canvas() {
    if (!canvas_) {
        if (image_.format() != QImage::Format_RGB32)
            image_ = image_.convertToFormat(QImage::Format_RGB32);
        display_ = QImage();
        canvas_ = std::make_unique<TCanvas>(&image_);
        canvas_->OnChange = [this] { Changed(this); };
    }
    return *canvas_;
}

const QImage& TBitmap::DisplayImage() const {
    if (image_.format() == QImage::Format_RGB32 || image_.format() == QImage::Format_ARGB32)
        return image_;
    if (display_.isNull() && !image_.isNull())
        display_ = image_.convertToFormat(QImage::Format_RGB32);
    return display_;
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    if (Empty()) return;
    if (Transparent())
        canvas.MaskedStretchDraw(rect, DisplayImage(), MaskFromBottomLeftColour(DisplayImage()));
    // An 8-bit picture draws through its colour table: no 32-bit copy of all of it.
    else
        canvas.StretchDraw(rect,
                           image_.format() == QImage::Format_Indexed8 ? image_ : DisplayImage());
}

QImage MaskFromBottomLeftColour(const QImage& image) {
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    QImage mask(rgb.width(), rgb.height(), QImage::Format_Mono);
    mask.fill(0);
    if (rgb.isNull()) return mask;
    const QRgb key = rgb.pixel(0, rgb.height() - 1) | 0xff000000u;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* m = mask.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            if ((s[x] | 0xff000000u) == key) m[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7));
    }
    return mask;
}

}  // namespace kx
