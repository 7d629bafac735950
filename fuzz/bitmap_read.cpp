// The bmp reader on hostile bytes: it must raise one of our errors or give a bitmap that
// draws, never crash, read out of bounds or allocate from an unchecked header field.
#include "pictures/bmp/bitmap.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kx::TBitmap bitmap;
    kx::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        bitmap.LoadFromStream(stream);
    } catch (const kx::Exception&) {
        return 0;
    }
    if (bitmap.Empty()) return 0;
    // Touch every pixel through the drawing path, cut to a small surface.
    QImage surface(64, 64, QImage::Format_RGB32);
    kx::TCanvas canvas(&surface);
    bitmap.Draw(canvas, {0, 0, bitmap.Width(), bitmap.Height()});
    return 0;
}
