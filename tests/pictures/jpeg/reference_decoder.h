// libjpeg called directly, as an application would, with the settings the picture class
// uses: what the class's decoded bitmap is compared against.
#pragma once
#include <QRgb>

#include <string>
#include <vector>

namespace kx::test {

struct ReferenceSettings {
    bool eightBit = false;   // colour quantization to 236 colours (always for grayscale output)
    bool bestSpeed = false;  // fast integer DCT, one-pass quantization, ordered dither
    const std::vector<QRgb>* colormap = nullptr;  // a fixed map to quantize to
};

struct ReferenceImage {
    int width = 0, height = 0;
    int components = 0;                 // bytes per pixel: 3 (blue, green, red) or 1 (index)
    std::vector<unsigned char> pixels;  // rows without padding
    std::vector<QRgb> colormap;         // quantized output only
    int errorCode = 0;                  // message code of a fatal error, 0 when none
};

// Decodes through libjpeg's own memory source (which also ends a truncated file with a
// fake end-of-image marker). Warnings are ignored.
ReferenceImage ReferenceDecode(const std::string& bytes, const ReferenceSettings& settings);

}  // namespace kx::test
