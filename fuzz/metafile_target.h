// What the two metafile fuzz targets share: a headless application for the fonts, and one
// load and draw of the bytes each target made into a metafile file (clipped, as in a box).
#pragma once
#include "qt_app.h"

#include "pictures/metafile/metafile.h"
#include "platform/errors.h"

#include <QImage>

#include <string>
#include <utility>

// Fontconfig keeps its caches to the end of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

inline void LoadAndDrawMetafile(std::string bytes) {
    kx::TMetafile metafile;
    kx::TMemoryStream stream(std::move(bytes));
    try {
        metafile.LoadFromStream(stream);
        QImage surface(128, 128, QImage::Format_RGB32);
        kx::TCanvas canvas(&surface);
        canvas.SetClip({8, 8, 120, 120});
        metafile.Draw(canvas, {0, 0, 128, 128});
    } catch (const kx::Exception&) {}
}
