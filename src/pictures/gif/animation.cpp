// Until the painters exist, an animated picture shows its still frame. The painters
// replace this file: DrawAnimated starts or shows them, StopPainting stops and waits.
#include "gif.h"

namespace kx {

void TGIFImage::DrawAnimated(TCanvas& canvas, const TRect& rect) { DrawStill(canvas, rect); }

void TGIFImage::StopPainting() { bitmap_.reset(); }

}  // namespace kx
