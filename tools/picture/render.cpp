// render FILE OUT.png: what a picture box shows for FILE, on white, at the picture's size.
#include "commands.h"

#include "pictures/all/formats.h"
#include "pictures/image.h"
#include "platform/errors.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <new>

namespace {

int Render(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kodarix-picture [render] FILE OUT.png\n");
        return 2;
    }
    QImage surface;
    try {
        kx::RegisterPictureFormats();
        kx::TImage box;
        box.Picture().LoadFromFile(tool::DescribedPath(argv[1]));
        const int w = box.Picture().Width(), h = box.Picture().Height();
        if (w <= 0 || h <= 0) {
            std::fprintf(stderr, "%s: an empty picture, nothing drawn\n", argv[1]);
            return 0;
        }
        box.SetBounds(0, 0, w, h);
        surface = QImage(w, h, QImage::Format_RGB32);
        if (surface.isNull()) throw kx::EOutOfMemory("Out of memory");
        surface.fill(0xffffffffu);
        kx::TCanvas canvas(&surface);
        box.Paint(canvas);
    } catch (const kx::Exception& e) {
        tool::PrintError(e.Message());
        return 1;
    } catch (const std::bad_alloc&) {
        tool::PrintError("Out of memory");
        return 1;
    }
    if (!surface.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}

RegisterToolCommand reg({"render", "FILE OUT.png", &Render});

}  // namespace
