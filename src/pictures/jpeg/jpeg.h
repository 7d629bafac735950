// TJPEGImage: JPEG files (jpg, jpeg). Loading keeps the compressed bytes and reads only the
// header; the picture is decoded with libjpeg into a TBitmap the first time it is drawn, and
// that bitmap (complete, or partial after an error) is what every later paint shows.
#pragma once
#include "pictures/bmp/bitmap.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kx {

// Adds "jpeg" and "jpg" ("JPEG Image File") to the format registry; fixes the defaults'
// pixel format from the screen depth. Called once at process start, before the GIF codec.
void RegisterJPEG();
// Removes every registry row of TJPEGImage.
void UnregisterJPEG();

enum class TJPEGPerformance { jpBestQuality, jpBestSpeed };
enum class TJPEGPixelFormat { jf24Bit, jf8Bit };
enum class TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

// The decoder settings. The program never changes them; tests do, on one picture.
struct TJPEGSettings {
    bool Grayscale = false;
    TJPEGPerformance Performance = TJPEGPerformance::jpBestQuality;
    TJPEGPixelFormat PixelFormat = TJPEGPixelFormat::jf24Bit;
    bool ProgressiveDisplay = false;
    bool ProgressiveEncoding = false;  // set by loading from the file
    TJPEGScale Scale = TJPEGScale::jsFullSize;
    bool Smoothing = true;
};

namespace jpeg {
class TDecompressor;
}

// The process-wide record copied into every new picture. On first use its pixel format is
// 8-bit when the screen has 8 or fewer bits per pixel.
TJPEGSettings& JPEGDefaults();

// The compressed file and what its header says; shared by copies of a picture.
struct TJPEGData {
    bool hasData = false;  // false only before the first load
    std::string bytes;
    int width = 0;
    int height = 0;
    bool grayscale = false;
};

class TJPEGImage : public TGraphic {
    KX_GRAPHIC_CLASS(TJPEGImage, nullptr)

public:
    TJPEGImage();
    ~TJPEGImage() override;

    // Copies the rest of the stream ("Stream read error" on a short read) and reads the
    // header: EJPEG "JPEG error #%d" when libjpeg rejects it; four-component (CMYK, YCCK)
    // files are refused with EJPEG as well.
    void LoadFromStream(TStream& stream) override;
    // Decodes on first use, then draws the bitmap into the rectangle.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // A decoding error is raised before anything is drawn, and the bitmap is drawn opaque
    // (unless a listener loads the picture anew while it decodes: then nothing is drawn).
    bool PaintsEveryPixel() const override { return true; }
    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    // The decoded bitmap's palette; before decoding a halftone palette on palette displays
    // (24-bit pixel format only), otherwise none.
    HPALETTE Palette() const override;

    // Decodes if that has not been tried since the load. A library error is raised once;
    // the bitmap with the rows decoded before it stays.
    void DIBNeeded();
    // The decoded bitmap, or nullptr before the first decoding.
    const TBitmap* DecodedBitmap() const { return bitmap_.get(); }

    TJPEGSettings& Settings() { return settings_; }
    const TJPEGSettings& Settings() const { return settings_; }
    const TJPEGData& Data() const { return *image_; }

private:
    void Decode();

    std::shared_ptr<TJPEGData> image_;
    // The decompressor that read the header at loading: the first decoding goes on with it
    // instead of setting up the library and reading the header a second time.
    std::unique_ptr<jpeg::TDecompressor> headerRead_;
    std::unique_ptr<TBitmap> bitmap_;
    mutable HPALETTE tempPal_;
    TJPEGSettings settings_;
};

// The millisecond clock that paces progress reports (at most one per 500 ms). Tests
// replace it; nullptr restores the system clock.
using TTickSource = uint32_t (*)();
void SetJPEGTickSource(TTickSource source);

}  // namespace kx
