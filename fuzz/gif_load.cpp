// The whole GIF load on hostile bytes, then what a picture box does with the result:
// palette, frame bitmaps with masks, still drawing (plain and dithered).
#include "pictures/gif/gif.h"
#include "platform/display.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kx::TGIFImage image;
    int warnings = 0;
    image.WarningHook = [&](kx::TGIFImage*, int, const std::string&) { ++warnings; };
    kx::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        image.LoadFromStream(stream);
    } catch (const kx::Exception&) {
        if (stream.Position() != 0) __builtin_trap();  // a failed load rewinds
    }
    // Drawing allocates the frame bitmaps: keep to frames a box could sensibly show.
    for (int i = 0; i < image.Count(); ++i)
        if (int64_t(image.Images(i).Width) * image.Images(i).Height > (int64_t(1) << 18)) return 0;
    if (int64_t(image.Width()) * image.Height() > (int64_t(1) << 18)) return 0;
    for (int bits : {32, 8}) {
        kx::SetScreenBitsPerPixel(bits);
        for (int i = 0; i < image.Count(); ++i) {
            try {
                kx::TGIFSubImage& frame = image.Images(i);
                frame.FreeBitmap();
                frame.HasMask();
                frame.Bitmap();
            } catch (const kx::Exception&) {}
        }
        QImage surface(64, 48, QImage::Format_RGB32);
        kx::TCanvas canvas(&surface);
        image.DrawOptions ^= kx::goPaintTiled;
        try {
            image.Draw(canvas, {3, 2, 60, 45});
        } catch (const kx::Exception&) {}
    }
    kx::SetScreenBitsPerPixel(32);
    return 0;
}
