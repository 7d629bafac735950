// TMetafile: enhanced (emf) and placeable Windows (wmf) metafiles, read whole at load and
// played with our own player at every drawing.
#pragma once
#include "pictures/graphic.h"

#include <QRect>

#include <string>

namespace kx {

class TMetafile : public TGraphic {
    KX_GRAPHIC_CLASS(TMetafile, nullptr)

public:
    TMetafile() { transparent_ = true; }
    // Plays the records scaled into the rectangle less one pixel at the right and bottom;
    // what they do not paint stays as it was.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool Empty() const override { return data_.empty(); }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    HPALETTE Palette() const override { return palette_; }
    void SetTransparent(bool) override {}  // metafiles never paint an opaque background
    void LoadFromStream(TStream& stream) override;

    bool Enhanced() const { return enhanced_; }
    // Size in hundredths of a millimetre; units per inch of a placeable file (0 when enhanced).
    int MMWidth() const { return mmWidth_; }
    int MMHeight() const { return mmHeight_; }
    int Inch() const { return inch_; }

private:
    void LoadEnhanced(TStream& stream);
    void LoadPlaceable(TStream& stream);

    std::string data_;  // enhanced: the whole file from its header; placeable: the records
    bool enhanced_ = false;
    int mmWidth_ = 0, mmHeight_ = 0, inch_ = 0;
    int width_ = 0, height_ = 0;
    QRect window_;  // placeable: the bounding box in logical units
    HPALETTE palette_;
};

}  // namespace kx
