// Icon files: the header check at load, then the directory, the choice and the image at the
// first drawing.
#include "qt_app.h"

#include "pictures/ico/icon.h"
#include "platform/display.h"
#include "platform/errors.h"

#include <QImage>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last byte picks the display depth, so that both choice paths are reached.
    if (size > 0) kx::SetScreenBitsPerPixel(data[size - 1] & 1 ? 8 : 32);
    kx::TIcon icon;
    kx::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        icon.LoadFromStream(stream);
        QImage surface(64, 64, QImage::Format_RGB32);
        kx::TCanvas canvas(&surface);
        icon.Draw(canvas, {4, 4, 4 + icon.Width(), 4 + icon.Height()});
    } catch (const kx::Exception&) {}
    return 0;
}
