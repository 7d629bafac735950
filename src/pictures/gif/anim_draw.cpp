// Drawing an animated picture: the internal bitmap the painter paints into, starting the
// painter and waiting for its first frame, and stopping painters.
#include "gif.h"
#include "painter.h"
#include "platform/errors.h"
#include "platform/sync.h"

#include <mutex>

namespace kx {

namespace {

// How long the window thread waits for a painter's request before it looks again (ms).
constexpr int kServeStep = 1;

void ShowInternalBitmap(TGIFImage& picture, TCanvas& canvas, const TRect& rect) {
    const TBitmap* bitmap = picture.InternalBitmap().get();
    if (!bitmap || bitmap->Empty()) return;
    const int w = picture.Width(), h = picture.Height();
    if (bitmap->Width() < w || bitmap->Height() < h) {
        // The kept top left part of a picture at its own size.
        canvas.StretchDraw(Bounds(rect.Left, rect.Top, bitmap->Width(), bitmap->Height()),
                           bitmap->Image());
        return;
    }
    if (!(picture.DrawOptions & goPaintTiled)) {
        canvas.StretchDraw(rect, bitmap->Image());
        return;
    }
    for (int y = rect.Top; y < rect.Bottom; y += h)
        for (int x = rect.Left; x < rect.Right; x += w)
            canvas.StretchDraw(Bounds(x, y, w, h), bitmap->Image());
}

// Stops the picture's current painter and waits for it; then frees the internal bitmap.
void StopDrawing(TGIFImage& picture) {
    for (;;) {
        {
            std::lock_guard lock(picture.PainterLock());
            TGIFPainter* current = picture.CurrentPainter();
            if (!current) break;
            current->Stop();
            // One running inside a draw call further up ends when that call goes on.
            if (!current->HasThread()) break;
        }
        CheckSynchronize(kServeStep);
    }
    picture.InternalBitmap().reset();
}

}  // namespace

// The internal bitmap's size: a picture drawn at its own size into a smaller box keeps only
// the part the box shows, so that a few bytes declaring a huge screen cost what shows.
static TRect InternalBitmapPart(const TGIFImage& picture, const TCanvas& canvas,
                                const TRect& rect) {
    const bool ownSize = rect.Width() == picture.Width() && rect.Height() == picture.Height() &&
                         !(picture.DrawOptions & goPaintTiled);
    return ownSize ? KeptPart(canvas, rect) : TRect{0, 0, picture.Width(), picture.Height()};
}

void TGIFImage::DrawAnimated(TCanvas& canvas, const TRect& rect) {
    const bool onTarget = DrawOptions & goPaintOnTarget;
    if (bitmap_ && !onTarget) {
        // A box that grew past the kept part starts again on a larger bitmap.
        const TRect part = InternalBitmapPart(*this, canvas, rect);
        if (part.Width() <= bitmap_->Width() && part.Height() <= bitmap_->Height()) {
            ShowInternalBitmap(*this, canvas, rect);
            return;
        }
    }
    std::lock_guard lock(paintersLock_);
    if (currentPainter_ && &currentPainter_->Canvas() == &canvas && currentPainter_->Rect() == rect)
        return;
    StopDrawing(*this);
    try {
        // The canvas and the painter's buffers together obey the limit of a still picture:
        // a screen of 16384 x 16384 declared by a few dozen bytes is refused as its frames
        // are, before any pixel memory is taken.
        const TRect part =
            onTarget ? KeptPart(canvas, rect) : InternalBitmapPart(*this, canvas, rect);
        const int64_t canvasPixels = int64_t(part.Width()) * part.Height();
        // A screen over the limit is refused as a still picture of its size would be, even
        // where only a small part of it is kept.
        if (int64_t(Width()) * Height() > kMaxPicturePixels)
            throw EOutOfMemory("Failed to allocate memory for GIF DIB");
        const int canvases =
            (onTarget ? 0 : 1) + TGIFPainter::BuffersFor(*this, DrawOptions).Count();
        if (canvasPixels * canvases > kMaxPicturePixels)
            throw EOutOfMemory("Failed to allocate memory for GIF DIB");
        TCanvas* target = &canvas;
        TRect area = rect;
        if (!onTarget) {
            // Transparent parts of the frames show what the target showed.
            auto bitmap = std::make_unique<TBitmap>();
            bitmap->SetSize(part.Width(), part.Height());
            bitmap->SetPalette(Palette());
            if (part.Width() < Width() || part.Height() < Height())
                bitmap->Canvas().CopyRect(part, canvas, part.Translated(rect.Left, rect.Top));
            else bitmap->Canvas().CopyRect({0, 0, Width(), Height()}, canvas, rect);
            bitmap->OnChange = [this](TGraphic*) { Changed(this); };
            bitmap_ = std::move(bitmap);
            target = &bitmap_->Canvas();
            area = {0, 0, Width(), Height()};
        }
        TGIFPainter* painter = StartGIFPainter(this, &currentPainter_, *target, DrawOptions, area);
        if (painter) painter->Start();
        if (onTarget) return;
        // Serve the painter's requests until its first frame is there.
        while (painter && currentPainter_ == painter && !painter->Stopped() && !painter->Started())
            CheckSynchronize(kServeStep);
    } catch (...) {
        StopDrawing(*this);
        throw;
    }
    ShowInternalBitmap(*this, canvas, rect);
}

void TGIFImage::StopPainting() {
    for (;;) {
        int threaded = 0;
        {
            std::lock_guard lock(paintersLock_);
            for (auto it = painters_.rbegin(); it != painters_.rend(); ++it) {
                (*it)->Stop();
                if ((*it)->HasThread()) ++threaded;
            }
        }
        if (threaded == 0) break;
        CheckSynchronize(kServeStep);
    }
    bitmap_.reset();
    // Painters still listed run inside a draw call further up the stack: they must not come
    // back to frames that are about to go.
    std::lock_guard lock(paintersLock_);
    for (TGIFPainter* painter : painters_) painter->Detach();
    painters_.clear();
    currentPainter_ = nullptr;
}

}  // namespace kx
