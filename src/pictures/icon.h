// TIcon: icon files (ico). Keeps the file's bytes and decodes at the first drawing.
#pragma once
#include "pictures/graphic.h"

namespace kx {

class TIcon : public TGraphic {
    KX_GRAPHIC_CLASS(TIcon, nullptr)

public:
    TIcon() { transparent_ = true; }
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    void SetTransparent(bool) override {}  // icons are always drawn through their mask
    void LoadFromStream(TStream& stream) override;
};

}  // namespace kx
