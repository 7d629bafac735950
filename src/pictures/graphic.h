// The graphic contract: what every picture class does for the picture container.
#pragma once
#include "platform/canvas.h"
#include "platform/stream.h"

#include <QRgb>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

// A colour palette (a system palette handle on the described platform). Shared and
// immutable once made; matters only on displays of 8 bits or fewer.
using TPalette = std::vector<QRgb>;
using HPALETTE = std::shared_ptr<const TPalette>;

enum class TProgressStage { psStarting, psRunning, psEnding };

// The most pixels any picture may take: a decoded still picture, a GIF frame's bitmap, an
// animation's canvas. Large enough for any picture a picture box shows; a few header bytes
// may claim 65535 x 65535, which is refused before any pixel memory is taken.
constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;

class TGraphic;

// A class reference: what the registry keeps and the container instantiates.
struct TGraphicClassRef {
    const char* name;
    std::unique_ptr<TGraphic> (*create)();
    const TGraphicClassRef* parent;  // for "this class or one derived from it"
    bool InheritsFrom(const TGraphicClassRef& other) const {
        for (const TGraphicClassRef* c = this; c; c = c->parent)
            if (c == &other) return true;
        return false;
    }
};

class TGraphic {
public:
    using ChangeListener = std::function<void(TGraphic* sender)>;
    using ProgressListener =
        std::function<void(TGraphic* sender, TProgressStage stage, int percent, bool redrawNow,
                           const TRect& rect, const std::string& message)>;

    virtual ~TGraphic() = default;
    virtual const TGraphicClassRef& ClassType() const = 0;

    // Sets the modified flag and calls the change listener.
    virtual void Changed(TGraphic* sender);
    void Progress(TGraphic* sender, TProgressStage stage, int percent, bool redrawNow,
                  const TRect& rect, const std::string& message);

    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual HPALETTE Palette() const { return nullptr; }
    virtual bool Transparent() const { return transparent_; }
    // Drawing sets every pixel of the rectangle, or raises before it draws anything: what
    // lay under the picture need not be prepared.
    virtual bool PaintsEveryPixel() const { return false; }
    // When the value differs: stores it and raises changed.
    virtual void SetTransparent(bool value);

    // Consumes the stream from its current position to its end; raises on bad data and
    // leaves an object that can still be destroyed.
    virtual void LoadFromStream(TStream& stream) = 0;
    // Reads the file (EFOpenError when it cannot be opened) and loads from it, at 0.
    void LoadFromFile(const std::string& path);

    ChangeListener OnChange;
    ProgressListener OnProgress;
    bool Modified = false;
    bool PaletteModified = false;

protected:
    bool transparent_ = false;
};

// Defines ClassRef()/ClassType() of a graphic class with a constructor without arguments.
#define KX_GRAPHIC_CLASS(Name, Parent)                                                           \
public:                                                                                          \
    static const ::kx::TGraphicClassRef& ClassRef() {                                            \
        static const ::kx::TGraphicClassRef ref{                                                 \
            #Name, []() -> std::unique_ptr<::kx::TGraphic> { return std::make_unique<Name>(); }, \
            Parent};                                                                             \
        return ref;                                                                              \
    }                                                                                            \
    const ::kx::TGraphicClassRef& ClassType() const override { return ClassRef(); }

}  // namespace kx
