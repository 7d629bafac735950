// Placeable Windows metafiles: the first 10 bytes give the bounding box and units per inch
// of a placeable header with the right key and checksum; the rest is the metafile itself.
#include "pictures/metafile/metafile.h"
#include "platform/errors.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

// Fontconfig keeps its caches to the end of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    std::string bytes("\xD7\xCD\xC6\x9A\0\0", 6);
    bytes.append(reinterpret_cast<const char*>(data), 10);
    bytes.append(4, '\0');
    uint16_t check = 0;
    for (size_t i = 0; i < 20; i += 2)
        check ^= uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    bytes += char(check & 0xff);
    bytes += char(check >> 8);
    bytes.append(reinterpret_cast<const char*>(data) + 10, size - 10);
    kx::TMetafile metafile;
    kx::TMemoryStream stream(std::move(bytes));
    try {
        metafile.LoadFromStream(stream);
        QImage surface(128, 128, QImage::Format_RGB32);
        kx::TCanvas canvas(&surface);
        canvas.SetClip({8, 8, 120, 120});
        metafile.Draw(canvas, {0, 0, 128, 128});
    } catch (const kx::Exception&) {}
    return 0;
}
