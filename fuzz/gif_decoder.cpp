// The frame decoder alone on hostile code streams, checked against the plain reference
// decoder: same pixels, warnings, errors and end position.
#include "reference_lzw.h"

#include "pictures/gif/lzw.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    // Frame parameters from the first bytes; the rest is the image data.
    const int width = 1 + (data[0] | (data[1] & 0x03) << 8);
    const int height = 1 + (data[2] | (data[3] & 0x03) << 8);
    const bool interlaced = data[1] & 0x80;
    const uint8_t fill = data[4];
    const std::string bytes(reinterpret_cast<const char*>(data) + 5, size - 5);

    kx::TMemoryStream a(bytes), b(bytes);
    std::vector<std::string> warnings;
    std::string error;
    std::vector<uint8_t> pixels;
    try {
        pixels = kx::gif::DecodeFrame(a, width, height, interlaced, fill, [&](const char* m) {
                     warnings.push_back(m);
                 }).Flatten();
    } catch (const kx::GIFException& e) {
        error = e.Message();
    }
    const kx::test::ReferenceResult plain =
        kx::test::ReferenceDecode(b, width, height, interlaced, fill);
    if (error != plain.error || warnings != plain.warnings) __builtin_trap();
    if (error.empty() && (pixels != plain.pixels || a.Position() != plain.endPosition))
        __builtin_trap();
    return 0;
}
