// Enhanced metafiles: the input becomes a file whose header passes the recognition test
// (type, signature, total size), so that the bytes reach the header checks and the player.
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
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() > 100) {
        auto put32 = [&bytes](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xff);
        };
        put32(0, 1);
        put32(40, 0x464D4520);
        put32(48, uint32_t(bytes.size()));
    }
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
