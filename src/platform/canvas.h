// A raster drawing surface with its own lock: what the picture box, the animation's internal
// bitmap and the painters draw on. The raster operations are our own code over image rows,
// so the pixels are exactly the same on any display.
#pragma once
#include <QImage>
#include <QRgb>

#include <functional>
#include <mutex>
#include <optional>

namespace kx {

using TColor = QRgb;  // 0xffRRGGBB; alpha is ignored on a canvas

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect&) const = default;
    TRect Intersected(const TRect& o) const;
    TRect Translated(int dx, int dy) const {
        return {Left + dx, Top + dy, Right + dx, Bottom + dy};
    }
};
inline TRect Bounds(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

// System colours: the nearest equivalents on this desktop.
namespace syscolor {
constexpr TColor Window = 0xffffffff;
constexpr TColor WindowText = 0xff000000;
constexpr TColor BtnFace = 0xfff0f0f0;
constexpr TColor MenuBar = 0xfff0f0f0;
constexpr TColor Highlight = 0xff0078d7;
constexpr TColor HighlightText = 0xffffffff;
}  // namespace syscolor

class TCanvas {
public:
    // The surface is converted to Format_RGB32 if needed; it is not owned.
    explicit TCanvas(QImage* surface);

    QImage& Surface() { return *surface_; }
    const QImage& Surface() const { return *surface_; }

    // Each canvas has its own lock, held while it is painted on.
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

    // Drawing origin and clip rectangle (clip in surface coordinates, before the origin).
    void SetOrigin(int x, int y) {
        originX_ = x;
        originY_ = y;
    }
    int OriginX() const { return originX_; }
    int OriginY() const { return originY_; }
    void SetClip(const TRect& clip) { clip_ = clip; }
    void ResetClip();
    TRect Clip() const { return clip_; }
    // The part of this canvas's coordinates that reaches its surface (inside the clip).
    TRect Reachable() const;

    void FillRect(const TRect& rect, TColor color);
    // Colour-on-colour stretch: rows and columns dropped or repeated, no blending.
    // Any source format; indexed sources use their colour table.
    void StretchDraw(const TRect& dest, const QImage& source);
    // As StretchDraw, but where the mask bit is 1 the destination is kept. The mask is
    // Format_Mono (most significant bit leftmost) of the source's size.
    void MaskedStretchDraw(const TRect& dest, const QImage& source, const QImage& mask);
    // As StretchDraw (through the mask when there is one) for a picture `height` rows tall
    // of which the source holds only the top rows: the rows below are `below`, or are kept
    // where there is none. A picture whose lower part is one colour needs no pixels for it.
    void StretchDrawTop(const TRect& dest, const QImage& source, const QImage* mask, int height,
                        std::optional<TColor> below);
    // Draws an image with an alpha channel at its own size at (x, y), blending by alpha.
    void AlphaDraw(int x, int y, const QImage& argb);
    // Copies a rectangle of another canvas (or of this one) stretched into dest. Where the
    // rectangle reaches past the source's surface, dest shows the source's backdrop, if any.
    void CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect);
    // The colour of what lies under the surface beyond its edges (a box smaller than its
    // picture has the panel there); none by default.
    void SetBackdrop(std::optional<TColor> color) { backdrop_ = color; }
    TColor Pixel(int x, int y) const;

    // Listeners of drawing done on this canvas.
    std::function<void()> OnChange;
    void Changed() {
        if (OnChange) OnChange();
    }

private:
    // srcH may reach past the image's rows: those map to `below` (kept where null).
    void Blit(const TRect& dest, const QImage& rgb, const QImage* mask, int srcX, int srcY,
              int srcW, int srcH, const QRgb* below = nullptr);

    QImage* surface_;
    std::recursive_mutex mutex_;
    int originX_ = 0, originY_ = 0;
    TRect clip_;
    std::optional<TColor> backdrop_;
};

}  // namespace kx
