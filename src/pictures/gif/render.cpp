// Frame bitmaps (8-bit, colour table from the frame's palette), the transparency mask,
// dithering to the 216-colour cube, palettes of frames and pictures, and the frame draw.
#include "gif.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

const char* const kRendering = "Rendering...";

// The 6 x 6 x 6 colour cube: index r * 36 + g * 6 + b, colour (r, g, b) * 51.
HPALETTE CubePalette() {
    static const HPALETTE cube = [] {
        auto p = std::make_shared<TPalette>();
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) p->push_back(qRgb(r * 51, g * 51, b * 51));
        return HPALETTE(p);
    }();
    return cube;
}

inline int CubeLevel(int c) { return (c + 3) / 51; }

// Rounds a * b / c to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    const long long p = (long long)a * b;
    const long long q = (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c);
    return int(((p < 0) != (c < 0)) ? -q : q);
}

// The top `rows` rows of a frame `height` rows tall; the limit holds for the whole frame,
// as for any picture.
QImage NewIndexed(int width, int height, int rows, const HPALETTE& palette) {
    if (width <= 0 || height <= 0) throw GIFException("Invalid image dimensions");
    if (int64_t(width) * height > kMaxPicturePixels)
        throw EOutOfMemory("Failed to allocate memory for GIF DIB");
    QImage image(width, rows, QImage::Format_Indexed8);
    if (image.isNull()) throw EOutOfMemory("Failed to allocate memory for GIF DIB");
    QList<QRgb> table(256, qRgb(0, 0, 0));
    if (palette)
        for (size_t i = 0; i < palette->size() && i < 256; ++i)
            table[qsizetype(i)] = (*palette)[i] | 0xff000000u;
    image.setColorTable(table);
    return image;
}

}  // namespace

// ---- palettes ----

bool TGIFImage::DoDither() const {
    return (DrawOptions & goPaintDither) &&
           (!(DrawOptions & goPaintDitherOnPaletteDisplay) || AutoDitherNeeded());
}

HPALETTE TGIFImage::Palette() const {
    // Reached again from inside: neither the global table nor the first frame has colours.
    if (inPaletteQuery_) throw GIFException("No global or local color table defined");
    inPaletteQuery_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inPaletteQuery_};
    if (bitmap_ && bitmap_->Palette()) return bitmap_->Palette();
    if (palette_) return palette_;
    if (DoDither()) return palette_ = CubePalette();
    if (header_.ColorMap().Count() > 0) return palette_ = header_.ColorMap().MakePalette();
    if (images_.empty()) return nullptr;
    return images_.front()->Palette();
}

HPALETTE TGIFSubImage::Palette() {
    if (bitmap_ && bitmap_->Palette()) return bitmap_->Palette();
    if (palette_) return palette_;
    if (image_->DoDither()) return palette_ = CubePalette();
    if (colorMap_.Count() > 0) return palette_ = colorMap_.MakePalette();
    return image_->Palette();
}

// The same palettes made from the loaded colour tables alone, without reading or filling a
// cache: what a painter thread uses to prepare a frame while the window thread may query
// the cached ones.
HPALETTE TGIFImage::PaletteFromTables(bool dither) const {
    if (dither) return CubePalette();
    if (header_.ColorMap().Count() > 0) return header_.ColorMap().MakePalette();
    if (images_.empty()) return nullptr;
    const TGIFSubImage& first = *images_.front();
    if (first.colorMap_.Count() > 0) return first.colorMap_.MakePalette();
    throw GIFException("No global or local color table defined");
}

HPALETTE TGIFSubImage::PaletteFromTables(bool dither) const {
    if (dither) return CubePalette();
    if (colorMap_.Count() > 0) return colorMap_.MakePalette();
    return image_->PaletteFromTables(dither);
}

// ---- rendering ----

void TGIFSubImage::FreeBitmap() {
    bitmap_.reset();
    mask_ = QImage();
    needMask_ = true;
}

TBitmap* TGIFSubImage::Bitmap() {
    if (!bitmap_ && !Empty()) Render();
    return bitmap_.get();
}

bool TGIFSubImage::HasMask() {
    if (needMask_ && transparent_) {
        FreeBitmap();
        Render();
    }
    return !mask_.isNull();
}

bool TGIFSubImage::Rendered() const { return bitmap_ && !(needMask_ && transparent_); }

void TGIFSubImage::Render() {
    Install([this] {
        return Prepare(
            Palette(), image_->DoDither(), needMask_ && transparent_, [this](int percent) {
                image_->Progress(image_, TProgressStage::psRunning, percent, false, {}, kRendering);
                return true;
            });
    });
}

void TGIFSubImage::Adopt(TGIFFrameRendering rendering) {
    Install([&rendering] { return std::move(rendering); });
}

// Makes the frame's bitmap (and mask) between the two progress reports of rendering.
void TGIFSubImage::Install(const std::function<TGIFFrameRendering()>& make) {
    image_->Progress(image_, TProgressStage::psStarting, 0, false, {}, kRendering);
    int percent = 0;
    try {
        TGIFFrameRendering rendering = make();
        needMask_ = false;
        mask_ = std::move(rendering.Mask);
        bitmap_ = std::move(rendering.Bitmap);
        for (int i = 0; i < rendering.InvalidColorIndexes; ++i) Warning(1, "Invalid color index");
        percent = 100;
    } catch (...) {
        bitmap_.reset();
        image_->Progress(image_, TProgressStage::psEnding, 0, image_->PaletteModified, {},
                         kRendering);
        if (image_->PaletteModified) image_->Changed(image_);
        throw;
    }
    image_->Progress(image_, TProgressStage::psEnding, percent, image_->PaletteModified, {},
                     kRendering);
    if (image_->PaletteModified) image_->Changed(image_);
}

TGIFFrameRendering TGIFSubImage::Prepare(const HPALETTE& palette, bool dither, bool buildMask,
                                         const RowReport& rows) const {
    // Rows the data never reached are all the fill value: the bitmap stops above them and
    // the draw fills them, so that a frame costs what its data filled, not what its header
    // declares. Dithering would spread a pattern over them, so a dithered frame keeps all.
    const int kept = dither ? Height : std::max(1, pixels_.CoveredRows());
    QImage image = NewIndexed(Width, Height, kept, palette);
    QImage mask;
    if (buildMask) {
        mask = QImage(Width, kept, QImage::Format_Mono);
        mask.fill(0);
    }
    TGIFFrameRendering out;
    bool anyBit = false;
    const bool complete = dither ? PrepareDithered(image, buildMask ? &mask : nullptr, anyBit,
                                                   out.InvalidColorIndexes, rows)
                                 : PreparePlain(image, buildMask ? &mask : nullptr, anyBit, rows);
    if (!complete) return {};
    // The rows cut off are the fill: transparent ones when the fill is the transparent index.
    if (buildMask && kept < Height && pixels_.Fill() == TransparentColorIndex()) anyBit = true;
    if (anyBit) out.Mask = std::move(mask);
    out.Bitmap = std::make_unique<TBitmap>();
    out.Bitmap->Assign(std::move(image), palette);
    return out;
}

bool TGIFSubImage::PreparePlain(QImage& image, QImage* mask, bool& anyBit,
                                const RowReport& rows) const {
    const int key = TransparentColorIndex();
    for (int y = 0; y < image.height(); ++y) {
        if (y % 32 == 0 && rows && !rows(y * 100 / Height)) return false;
        const uint8_t* row = ScanLine(y);
        std::memcpy(image.scanLine(y), row, Width);
        if (mask) {
            // Eight pixels to a mask byte, most significant bit leftmost.
            uchar* bits = mask->scanLine(y);
            uchar any = 0;
            int x = 0;
            for (; x + 8 <= Width; x += 8) {
                uchar b = 0;
                for (int i = 0; i < 8; ++i) b = uchar(b << 1 | (row[x + i] == key));
                bits[x >> 3] = b;
                any |= b;
            }
            for (; x < Width; ++x)
                if (row[x] == key) {
                    bits[x >> 3] |= uchar(0x80 >> (x & 7));
                    any = 1;
                }
            anyBit = anyBit || any;
        }
    }
    return true;
}

// Floyd-Steinberg (7, 3, 5, 1 sixteenths) over serpentine rows, into the colour cube.
bool TGIFSubImage::PrepareDithered(QImage& image, QImage* mask, bool& anyBit, int& invalid,
                                   const RowReport& rows) const {
    const int key = TransparentColorIndex();

    // The colours of the 256 possible indices through the active table.
    const TGIFColorMap& map = ActiveColorMap();
    TGIFColor colors[256] = {};
    bool outside[256] = {};
    for (int i = 0; i < 256; ++i) {
        if (i < map.Count()) colors[i] = map.Entry(i);
        else if (map.Count() > 0) {
            colors[i] = map.Entry(0);
            outside[i] = true;
        }
    }
    auto cubeIndex = [](const TGIFColor& c) {
        return CubeLevel(c.Red) * 36 + CubeLevel(c.Green) * 6 + CubeLevel(c.Blue);
    };
    uint8_t keyFill = 0;
    if (mask) keyFill = uint8_t(cubeIndex(colors[key & 0xFF]));

    const int w = Width;
    std::vector<int> errors[3];
    for (auto& e : errors) e.assign(size_t(w) + 2, 0);
    int direction = 1;
    for (int y = 0; y < Height; ++y) {
        if (y % 32 == 0 && rows && !rows(y * 100 / Height)) return false;
        const uint8_t* row = ScanLine(y);
        uchar* out = image.scanLine(y);
        uchar* bits = mask ? mask->scanLine(y) : nullptr;
        if (mask) std::memset(out, keyFill, size_t(w));
        int current[3] = {}, below[3] = {}, belowBefore[3] = {};
        int p = direction > 0 ? 0 : w + 1;
        for (int n = 0, x = direction > 0 ? 0 : w - 1; n < w; ++n, x += direction) {
            const uint8_t index = row[x];
            if (mask && index == key) {
                bits[x >> 3] |= uchar(0x80 >> (x & 7));
                anyBit = true;
                continue;
            }
            if (outside[index]) ++invalid;
            const int component[3] = {colors[index].Red, colors[index].Green, colors[index].Blue};
            int value[3], level[3];
            for (int c = 0; c < 3; ++c) {
                value[c] =
                    std::clamp(component[c] + (errors[c][size_t(p)] + current[c] + 8) / 16, 0, 255);
                level[c] = CubeLevel(value[c]);
            }
            for (int c = 0; c < 3; ++c) {
                const int d = value[c] - level[c] * 51;
                if (d != 0) {
                    errors[c][size_t(p)] = belowBefore[c] + 3 * d;
                    belowBefore[c] = below[c] + 5 * d;
                    below[c] = d;
                    current[c] = 7 * d;
                } else {
                    current[c] = 0;
                }
            }
            p += direction;
            out[x] = uchar(level[0] * 36 + level[1] * 6 + level[2]);
        }
        for (int c = 0; c < 3; ++c) errors[c][size_t(p)] = belowBefore[c];
        direction = -direction;
    }
    return true;
}

// ---- drawing ----

void TGIFSubImage::Draw(TCanvas& canvas, const TRect& rect, bool transparent, bool tiled) {
    if (Empty()) return;
    const bool masked = transparent && transparent_ && HasMask();
    TBitmap* bitmap = Bitmap();
    const int screenWidth = image_->Width(), screenHeight = image_->Height();
    if (!bitmap || screenWidth <= 0 || screenHeight <= 0) return;

    std::vector<TRect> places;
    if (!tiled) {
        places.push_back({rect.Left + MulDiv(Left, rect.Width(), screenWidth),
                          rect.Top + MulDiv(Top, rect.Height(), screenHeight),
                          rect.Left + MulDiv(Left + Width, rect.Width(), screenWidth),
                          rect.Top + MulDiv(Top + Height, rect.Height(), screenHeight)});
    } else {
        for (int y = rect.Top + Top; y < rect.Bottom; y += screenHeight)
            for (int x = rect.Left + Left; x < rect.Right; x += screenWidth)
                places.push_back(Bounds(x, y, Width, Height));
    }
    if (bitmap->Height() < Height) {
        // The rows below the bitmap are the fill: nothing where it is the transparent index
        // and drawing is transparent, its colour otherwise.
        const uint8_t fill = pixels_.Fill();
        std::optional<TColor> below;
        if (!(masked && fill == TransparentColorIndex()))
            below = bitmap->Image().color(fill) | 0xff000000u;
        for (const TRect& place : places)
            canvas.StretchDrawTop(place, masked ? bitmap->DisplayImage() : bitmap->Image(),
                                  masked ? &mask_ : nullptr, Height, below);
        return;
    }
    for (const TRect& place : places) {
        if (masked) canvas.MaskedStretchDraw(place, bitmap->DisplayImage(), mask_);
        else bitmap->Draw(canvas, place);
    }
}

}  // namespace kx
