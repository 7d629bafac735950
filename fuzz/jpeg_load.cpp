// Load plus first drawing of arbitrary bytes as a JPEG picture: library errors must come
// out as our exceptions, never as a crash, a leak or a huge allocation.
//   build-fuzz/fuzz/fuzz_jpeg_load -max_total_time=300 CORPUS tests/pictures/jpeg/data
#include "pictures/jpeg/jpeg.h"
#include "platform/errors.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void LoadAndDraw(const std::string& bytes, kx::TJPEGPixelFormat format, bool progressiveDisplay) {
    kx::TJPEGImage jpeg;
    jpeg.Settings().PixelFormat = format;
    jpeg.Settings().ProgressiveDisplay = progressiveDisplay;
    try {
        kx::TMemoryStream stream(bytes);
        jpeg.LoadFromStream(stream);
    } catch (const kx::Exception&) {
        return;
    }
    // Pictures of many megapixels only cost time here; the refusal of larger ones is cheap.
    const long long pixels = static_cast<long long>(jpeg.Width()) * jpeg.Height();
    if (pixels > (1LL << 22) && pixels <= (1LL << 26)) return;
    QImage surface(32, 32, QImage::Format_RGB32);
    kx::TCanvas canvas(&surface);
    for (int paint = 0; paint < 2; ++paint) {
        try {
            jpeg.Draw(canvas, kx::Bounds(0, 0, jpeg.Width(), jpeg.Height()));
        } catch (const kx::Exception&) {}
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The last byte picks the output: 24-bit, 8-bit, and either with per-scan passes.
    const unsigned pick = size ? data[size - 1] & 3u : 0u;
    LoadAndDraw(bytes, pick & 1 ? kx::TJPEGPixelFormat::jf8Bit : kx::TJPEGPixelFormat::jf24Bit,
                pick & 2);
    return 0;
}
