#include "jpeg.h"

#include "pictures/jpeg/decompressor.h"

#include "pictures/registry.h"
#include "platform/display.h"
#include "platform/errors.h"

#include <jerror.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>

namespace kx {

namespace {

// The palette handed out before decoding on palette displays: the 20 static system colours
// around a 6 x 6 x 6 colour cube.
HPALETTE HalftonePalette() {
    static const QRgb low[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0};
    static const QRgb high[10] = {0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                                  0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    auto pal = std::make_shared<TPalette>();
    pal->reserve(236);
    for (QRgb c : low) pal->push_back(0xFF000000u | c);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) pal->push_back(qRgb(r * 51, g * 51, b * 51));
    for (QRgb c : high) pal->push_back(0xFF000000u | c);
    return pal;
}

int ScaleDenominator(TJPEGScale scale) { return 1 << static_cast<int>(scale); }

// The bitmap for colour output, its rows at addresses that are never a multiple of 16.
// libjpeg-turbo's SIMD colour conversion writes a row at an address that is a multiple of
// 16 (or 32) with non-temporal stores, which send it past the caches to memory. The picture
// is drawn right after decoding, and its memory was often just freed by the previous picture
// and is still cached: for a small picture that round trip cost a third of the whole decode,
// and the box's part of a large one had to come back from memory to be drawn. Unaligned rows
// take the ordinary stores of the same code: the pixels are the same.
QImage ColourBitmap(int width, int height) {
    if (width <= 0 || height <= 0) return QImage(width, height, QImage::Format_RGB32);
    const qsizetype stride = (static_cast<qsizetype>(width) * 4 + 15) & ~qsizetype{15};
    void* block = std::malloc(static_cast<size_t>(stride) * static_cast<size_t>(height) + 32);
    if (!block) return QImage();
    auto* first =
        reinterpret_cast<uchar*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15}) + 4;
    QImage image(
        first, width, height, stride, QImage::Format_RGB32, [](void* b) { std::free(b); }, block);
    if (image.isNull()) std::free(block);  // not taken over
    return image;
}

}  // namespace

void RegisterJPEG() {
    JPEGDefaults();
    TFileFormatsList& list = TFileFormatsList::Instance();
    list.Add("jpeg", "JPEG Image File", TJPEGImage::ClassRef());
    list.Add("jpg", "JPEG Image File", TJPEGImage::ClassRef());
}

void UnregisterJPEG() { TFileFormatsList::Instance().Remove(TJPEGImage::ClassRef()); }

TJPEGSettings& JPEGDefaults() {
    static TJPEGSettings defaults = [] {
        TJPEGSettings s;
        if (ScreenBitsPerPixel() <= 8) s.PixelFormat = TJPEGPixelFormat::jf8Bit;
        return s;
    }();
    return defaults;
}

TJPEGImage::TJPEGImage() : image_(std::make_shared<TJPEGData>()), settings_(JPEGDefaults()) {}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::LoadFromStream(TStream& stream) {
    headerRead_.reset();  // reads the bytes about to go
    image_ = std::make_shared<TJPEGData>();
    bitmap_.reset();
    const int64_t size = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    std::string bytes(static_cast<size_t>(size), '\0');
    stream.ReadBuffer(bytes.data(), bytes.size());
    image_->bytes = std::move(bytes);
    image_->hasData = true;
    if (size > 0) {
        auto d = std::make_unique<jpeg::TDecompressor>(image_->bytes);
        const jpeg::THeader h = d->ReadHeader();
        // Their rows would have four bytes a pixel; the decoded bitmap has colour only.
        if (h.components == 4 || h.colorSpace == JCS_CMYK || h.colorSpace == JCS_YCCK)
            throw EJPEG("JPEG images with four color components (CMYK, YCCK) are not supported");
        image_->width = h.width;
        image_->height = h.height;
        image_->grayscale = h.colorSpace == JCS_GRAYSCALE;
        settings_.ProgressiveEncoding = h.progressive;
        headerRead_ = std::move(d);
    }
    PaletteModified = true;
    Changed(this);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
    DIBNeeded();
    if (bitmap_) bitmap_->Draw(canvas, rect);  // gone only if a listener loaded anew meanwhile
}

void TJPEGImage::DIBNeeded() {
    if (!bitmap_) Decode();
}

void TJPEGImage::Decode() {
    bitmap_ = std::make_unique<TBitmap>();  // first: after any failure below it stays, and nothing
                                            // decodes again
    // Listeners run during decoding; should one load this picture anew, the bytes being
    // decoded stay alive and the result goes nowhere.
    const std::shared_ptr<TJPEGData> data = image_;
    const TBitmap* const target = bitmap_.get();

    const bool eightBitSetting = settings_.PixelFormat == TJPEGPixelFormat::jf8Bit;
    jpeg::TDecodeParams params;
    params.scaleDenom = ScaleDenominator(settings_.Scale);
    params.smoothing = settings_.Smoothing;
    params.grayscale = settings_.Grayscale;
    params.eightBit = eightBitSetting;
    params.bestSpeed = settings_.Performance == TJPEGPerformance::jpBestSpeed;
    params.progressiveDisplay = settings_.ProgressiveDisplay;
    // A palette handed out before decoding is what 8-bit output quantizes to; otherwise it
    // has served its purpose.
    if (tempPal_ && !eightBitSetting) tempPal_.reset();
    const HPALETTE fixedMap = tempPal_ && !tempPal_->empty() ? tempPal_ : nullptr;
    params.colormap = fixedMap.get();

    int width = 0;
    jpeg::TProgressFn report;
    if (OnProgress)  // nobody listening: spare the library's hook the clock
        report = [this, &width](int percent, int firstRow, int endRow, bool redraw) {
            Progress(this, TProgressStage::psRunning, percent, redraw,
                     TRect{0, firstRow, width, endRow}, std::string());
        };
    // The bytes that headerRead_ reads are data's, which this function keeps alive.
    std::unique_ptr<jpeg::TDecompressor> taken = std::move(headerRead_);
    if (!taken) taken = std::make_unique<jpeg::TDecompressor>(data->bytes);
    jpeg::TDecompressor& d = *taken;
    d.SetUp(params, report);
    width = d.OutputWidth();
    const int height = d.OutputHeight();
    if (static_cast<long long>(width) * height > kMaxPicturePixels)
        throw EJPEG(Format("JPEG image too large to decode (%s pixels)",
                           std::to_string(width) + " x " + std::to_string(height)));
    const bool eightBit = eightBitSetting || d.GrayscaleOutput();

    QImage image;
    HPALETTE palette;
    std::exception_ptr error;
    try {
        Progress(this, TProgressStage::psStarting, 0, false, TRect{}, std::string());
        d.Start();
        image =
            eightBit ? QImage(width, height, QImage::Format_Indexed8) : ColourBitmap(width, height);
        if (image.isNull() && width > 0 && height > 0) throw EOutOfMemory("Out of memory");
        if (d.OutputComponents() != (eightBit ? 1 : 4))
            throw EJPEG(Format("JPEG error #%d", static_cast<long long>(JERR_CONVERSION_NOTIMPL)));
        d.SetTarget(image.bits(), image.bytesPerLine());
        auto setColorTable = [&](const TPalette& pal) {
            image.setColorTable(QList<QRgb>(pal.begin(), pal.end()));
        };
        if (d.BufferedImage())
            d.OutputScans([&] {
                if (eightBit) setColorTable(d.ColorMap());
            });
        if (fixedMap && d.Quantized() && !d.GrayscaleOutput()) {
            palette = fixedMap;
        } else if (d.Quantized()) {
            palette = std::make_shared<TPalette>(d.ColorMap());
            PaletteModified = true;
        }
        if (palette) setColorTable(*palette);
        d.ReadRemainingRows();
        d.Finish();
    } catch (...) {
        error = std::current_exception();
    }

    if (!image.isNull() && bitmap_.get() == target) {
        // Rows the library never wrote (after an error) are black, as in a new bitmap.
        for (int y = std::clamp(d.RowsDone(), 0, height); y < height; ++y) {
            uchar* row = image.scanLine(y);
            if (eightBit) std::fill_n(row, width, uchar(0));
            else std::fill_n(reinterpret_cast<QRgb*>(row), width, QRgb(0xFF000000u));
        }
        bitmap_->Assign(std::move(image), palette);
    }
    Progress(this, TProgressStage::psEnding, error ? 0 : 100, PaletteModified,
             TRect{0, 0, width, height}, std::string());
    if (PaletteModified) Changed(this);
    if (error) std::rethrow_exception(error);
}

bool TJPEGImage::Empty() const { return !image_->hasData && (!bitmap_ || bitmap_->Empty()); }

int TJPEGImage::Width() const {
    if (bitmap_) return bitmap_->Width();
    const int denom = ScaleDenominator(settings_.Scale);
    return (image_->width + denom - 1) / denom;
}

int TJPEGImage::Height() const {
    if (bitmap_) return bitmap_->Height();
    const int denom = ScaleDenominator(settings_.Scale);
    return (image_->height + denom - 1) / denom;
}

HPALETTE TJPEGImage::Palette() const {
    if (bitmap_) return bitmap_->Palette();
    if (tempPal_) return tempPal_;
    if (settings_.PixelFormat == TJPEGPixelFormat::jf8Bit) return nullptr;
    if (ScreenBitsPerPixel() <= 8) tempPal_ = HalftonePalette();
    return tempPal_;
}

}  // namespace kx
