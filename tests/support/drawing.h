// Drawing helpers shared by the picture tests, benchmarks and tools: a screen depth for the
// length of a scope, a surface with its canvas, and a graphic loaded from bytes.
#pragma once
#include "platform/canvas.h"
#include "platform/display.h"
#include "platform/stream.h"

#include <QImage>

#include <memory>
#include <string>

namespace kx::test {

// Palette displays (8 bits and less) dither, quantize and choose other icon images.
class ScreenDepth {
public:
    explicit ScreenDepth(int bits) : saved_(ScreenBitsPerPixel()) { SetScreenBitsPerPixel(bits); }
    ~ScreenDepth() { SetScreenBitsPerPixel(saved_); }
    ScreenDepth(const ScreenDepth&) = delete;
    ScreenDepth& operator=(const ScreenDepth&) = delete;

private:
    int saved_;
};

// A true-colour surface filled with one colour, and the canvas that paints on it.
struct Surface {
    QImage image;
    TCanvas canvas;
    explicit Surface(int w, int h, QRgb fill = 0xffffffff)
        : image(w, h, QImage::Format_RGB32), canvas(&image) {
        image.fill(fill);
    }
    QRgb At(int x, int y) const { return image.pixel(x, y) | 0xff000000u; }
};

// A graphic of class G loaded from the whole of `bytes`; the reader's errors pass on.
template <class G>
std::unique_ptr<G> LoadGraphic(const std::string& bytes) {
    auto graphic = std::make_unique<G>();
    TMemoryStream stream(bytes);
    graphic->LoadFromStream(stream);
    return graphic;
}

}  // namespace kx::test
