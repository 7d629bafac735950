// TMetafile: enhanced (emf) and placeable Windows (wmf) metafiles.
#pragma once
#include "pictures/graphic.h"

namespace kx {

class TMetafile : public TGraphic {
    KX_GRAPHIC_CLASS(TMetafile, nullptr)

public:
    TMetafile() { transparent_ = true; }
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool Empty() const override;
    int Width() const override;
    int Height() const override;
    void SetTransparent(bool) override {}  // metafiles never paint an opaque background
    void LoadFromStream(TStream& stream) override;
};

}  // namespace kx
