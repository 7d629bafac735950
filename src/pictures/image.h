// TImage: the picture box logic, independent of the window toolkit. It shows its picture at
// its natural size from its top-left corner and paints nothing of its own.
#pragma once
#include "pictures/picture.h"
#include "platform/canvas.h"

#include <functional>

namespace kx {

class TImage {
public:
    TImage();
    ~TImage();
    TImage(const TImage&) = delete;
    TImage& operator=(const TImage&) = delete;

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }

    // Also re-judges opacity, so that a box grown past its picture gets its background.
    void SetBounds(int left, int top, int width, int height);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The picture covers the whole box without transparency; recomputed on every picture change.
    bool Opaque() const { return opaque_; }
    // True while the box paints.
    bool Drawing() const { return drawing_; }

    // Paint with a canvas whose origin is the box's top-left and whose clip is the box: the
    // canvas is locked and the graphic drawn at its own size at (0, 0). Errors pass on; the
    // caller shows them after its paint has completed.
    void Paint(TCanvas& canvas);

    // Asks the owner to repaint the box (true = erase the background first).
    std::function<void(bool erase)> OnInvalidate;

private:
    void PictureChanged();
    bool Covered() const;

    TPicture picture_;
    int left_ = 0, top_ = 0, width_ = 105, height_ = 105;
    bool opaque_ = false;
    bool drawing_ = false;
};

}  // namespace kx
