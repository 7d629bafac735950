// Bit-block transfers: bitmaps of records, and the raster operations that use only the brush
// or a fixed colour.
#include "drawing.h"

#include <algorithm>

namespace kx::mf {

bool ReadDib(const Rec& r, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits,
             bool paletteIndices, QImage& out, TDibHeader& header) {
    if (!r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return false;
    if (!ParseDibHeader(r.Span(offBmi, cbBmi), header, paletteIndices, true)) return false;
    return DecodeDib(header, r.Span(offBits, cbBits), header.height, false, out);
}

bool ReadPackedDib(std::string_view packed, bool paletteIndices, QImage& out, TDibHeader& header) {
    return ParseDibHeader(packed, header, paletteIndices, true) &&
           DecodeDib(header, packed.substr(header.size), header.height, false, out);
}

QRect SourceRect(const QImage& image, int64_t x, int64_t y, int64_t w, int64_t h) {
    const int64_t l = std::max<int64_t>(x, 0), t = std::max<int64_t>(y, 0);
    const int64_t r = std::min<int64_t>(x + w, image.width()),
                  b = std::min<int64_t>(y + h, image.height());
    if (r <= l || b <= t) return QRect();
    return QRect(int(l), int(t), int(r - l), int(b - t));
}

void Drawing::FillDeviceRect(const QRect& r, const QBrush& brush, QPainter::CompositionMode mode) {
    QPainter& p = dc_.painter;
    p.setCompositionMode(mode);
    p.fillRect(r, brush);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Drawing::Blit(double x, double y, double cx, double cy, const QImage* image, QRect source,
                   uint32_t rop) {
    QPoint a = dc_.Dev(x, y), b = dc_.Dev(x + cx, y + cy);
    const bool mirrorX = b.x() < a.x(), mirrorY = b.y() < a.y();
    const QRect target = DeviceContext::DeviceRect(a, b);
    if (target.isEmpty() || !Shows(target, 1)) return;
    switch (rop) {
        case 0x00000042:  // BLACKNESS
            FillDeviceRect(target, Qt::black, QPainter::CompositionMode_SourceOver);
            return;
        case 0x00FF0062:  // WHITENESS
            FillDeviceRect(target, Qt::white, QPainter::CompositionMode_SourceOver);
            return;
        case 0x00AA0029: return;  // NOP
        case 0x00550009:          // DSTINVERT
            FillDeviceRect(target, Qt::white, QPainter::RasterOp_SourceXorDestination);
            return;
        case 0x00F00021:  // PATCOPY
            FillDeviceRect(target, MakeBrush(), QPainter::CompositionMode_SourceOver);
            return;
        case 0x005A0049:  // PATINVERT
            FillDeviceRect(target, MakeBrush(), QPainter::RasterOp_SourceXorDestination);
            return;
        default: break;
    }
    if (!image || image->isNull() || source.isEmpty()) return;
    QImage part = image->copy(source);
    if (mirrorX || mirrorY) part = part.mirrored(mirrorX, mirrorY);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
        case 0x00EE0086: mode = QPainter::RasterOp_SourceOrDestination; break;   // SRCPAINT
        case 0x008800C6: mode = QPainter::RasterOp_SourceAndDestination; break;  // SRCAND
        case 0x00660046: mode = QPainter::RasterOp_SourceXorDestination; break;  // SRCINVERT
        case 0x00330008: mode = QPainter::RasterOp_NotSource; break;             // NOTSRCCOPY
        default: break;  // SRCCOPY and the rest
    }
    QPainter& p = dc_.painter;
    p.setCompositionMode(mode);
    p.drawImage(QRectF(target.x(), target.y(), target.width(), target.height()), part);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace kx::mf
