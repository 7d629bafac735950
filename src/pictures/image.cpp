#include "image.h"

#include "pictures/ico/icon.h"
#include "pictures/metafile/metafile.h"

namespace kx {

TImage::TImage() {
    picture_.OnChange = [this] { PictureChanged(); };
}

TImage::~TImage() { picture_.OnChange = nullptr; }

void TImage::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // A box grown past its picture is no longer covered: the background under the new
    // part must be painted again.
    opaque_ = Covered();
}

bool TImage::Covered() const {
    const TGraphic* g = picture_.Graphic();
    if (!g || g->Transparent()) return false;
    const TRect dest{0, 0, picture_.Width(), picture_.Height()};
    return dest.Left <= 0 && dest.Top <= 0 && dest.Right >= width_ && dest.Bottom >= height_;
}

void TImage::PictureChanged() {
    if (TGraphic* g = picture_.Graphic()) {
        // Icons and metafiles keep their own transparency; every other graphic follows the
        // box's Transparent setting, which is off.
        const TGraphicClassRef& cls = g->ClassType();
        if (!cls.InheritsFrom(TMetafile::ClassRef()) && !cls.InheritsFrom(TIcon::ClassRef()))
            g->SetTransparent(false);
        // The screen is true colour: there is no palette to realise, only the request to drop.
        g->PaletteModified = false;
    }
    opaque_ = Covered();
    if (!drawing_ && OnInvalidate) OnInvalidate(!opaque_);
}

void TImage::Paint(TCanvas& canvas) {
    // Unlocks the canvas and restores the drawing flag, also when drawing raises.
    struct Session {
        TCanvas& canvas;
        bool& flag;
        bool previous;
        ~Session() {
            flag = previous;
            canvas.Unlock();
        }
    };
    canvas.Lock();
    Session session{canvas, drawing_, drawing_};
    drawing_ = true;
    if (TGraphic* g = picture_.Graphic())
        g->Draw(canvas, {0, 0, picture_.Width(), picture_.Height()});
}

}  // namespace kx
