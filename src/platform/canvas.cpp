#include "canvas.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kx {

TRect TRect::Intersected(const TRect& o) const {
    return {std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
            std::min(Bottom, o.Bottom)};
}

TCanvas::TCanvas(QImage* surface) : surface_(surface) {
    if (surface_->format() != QImage::Format_RGB32 && !surface_->isNull())
        *surface_ = surface_->convertToFormat(QImage::Format_RGB32);
    ResetClip();
}

void TCanvas::ResetClip() { clip_ = {0, 0, surface_->width(), surface_->height()}; }

TRect TCanvas::Reachable() const {
    return clip_.Intersected({0, 0, surface_->width(), surface_->height()})
        .Translated(-originX_, -originY_);
}

void TCanvas::FillRect(const TRect& rect, TColor color) {
    const TRect r = rect.Translated(originX_, originY_)
                        .Intersected(clip_)
                        .Intersected({0, 0, surface_->width(), surface_->height()});
    if (r.IsEmpty()) return;
    for (int y = r.Top; y < r.Bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(surface_->scanLine(y));
        std::fill(row + r.Left, row + r.Right, color | 0xff000000u);
    }
    Changed();
}

namespace {
QImage AsRgb32(const QImage& source) {
    if (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32)
        return source;
    return source.convertToFormat(QImage::Format_RGB32);
}

// A row of 8-bit pixels through their colours, eight indices read at a time: the first
// drawing of a grey picture spends most of its time here. Written out in full, since a
// compiler optimising less (-O2) kept a loop over the eight and made it slower than one
// index at a time.
void IndexedRow(QRgb* out, const uchar* in, int n, const QRgb* colour) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t e;
        std::memcpy(&e, in + i, sizeof e);
        if constexpr (std::endian::native == std::endian::big) e = __builtin_bswap64(e);
        QRgb* const o = out + i;
        o[0] = colour[e & 0xff], o[1] = colour[(e >> 8) & 0xff];
        o[2] = colour[(e >> 16) & 0xff], o[3] = colour[(e >> 24) & 0xff];
        o[4] = colour[(e >> 32) & 0xff], o[5] = colour[(e >> 40) & 0xff];
        o[6] = colour[(e >> 48) & 0xff], o[7] = colour[e >> 56];
    }
    for (; i < n; ++i) out[i] = colour[in[i]];
}
}  // namespace

// Nearest-neighbour mapping: destination column dx (0-based inside dest) takes source column
// (2*dx+1)*srcW / (2*dstW), the source pixel whose span covers the destination pixel's centre.
void TCanvas::Blit(const TRect& dest, const QImage& rgb, const QImage* mask, int srcX, int srcY,
                   int srcW, int srcH, const QRgb* below) {
    const int dw = dest.Width(), dh = dest.Height();
    if (dw <= 0 || dh <= 0 || srcW <= 0 || srcH <= 0) return;
    const TRect placed = dest.Translated(originX_, originY_);
    const TRect r =
        placed.Intersected(clip_).Intersected({0, 0, surface_->width(), surface_->height()});
    if (r.IsEmpty()) return;
    const bool identity = srcW == dw && mask == nullptr;
    // Columns are mapped only when scaled: a picture at its own size (the usual first draw
    // of a small one) copies rows.
    std::vector<int> cols(identity ? 0 : static_cast<size_t>(r.Width()));
    for (int x = r.Left; x < r.Right && !identity; ++x) {
        const long long dx = x - placed.Left;
        cols[static_cast<size_t>(x - r.Left)] =
            srcX + static_cast<int>(((2 * dx + 1) * srcW) / (2LL * dw));
    }
    const int firstCol = identity ? srcX + (r.Left - placed.Left) : 0;
    const bool opaqueSource = rgb.format() == QImage::Format_RGB32;
    // An 8-bit source (no mask): index to colour as converting it to 32 bits would, an
    // empty table reading as a grey ramp and an index past the table as black.
    const bool indexed = rgb.format() == QImage::Format_Indexed8 && mask == nullptr;
    QRgb colour[256];
    if (indexed) {
        const QList<QRgb> table = rgb.colorTable();
        const int known = static_cast<int>(std::min<qsizetype>(table.size(), 256));
        if (known == 0) {
            for (int i = 0; i < 256; ++i) colour[i] = qRgb(i, i, i);
        } else {
            for (int i = 0; i < known; ++i) colour[i] = 0xff000000u | table[i];
            std::fill(colour + known, colour + 256, 0xff000000u);
        }
    }
    // The surface's rows through one pointer: scanLine() would check for sharing per row.
    uchar* const surfaceBits = surface_->bits();
    const qsizetype surfaceStride = surface_->bytesPerLine();
    const uchar* const sourceBits = rgb.constBits();
    const qsizetype sourceStride = rgb.bytesPerLine();
    for (int y = r.Top; y < r.Bottom; ++y) {
        const long long dy = y - placed.Top;
        const int sy = srcH == dh ? srcY + static_cast<int>(dy)
                                  : srcY + static_cast<int>(((2 * dy + 1) * srcH) / (2LL * dh));
        auto* dst = reinterpret_cast<QRgb*>(surfaceBits + y * surfaceStride);
        if (sy >= rgb.height()) {
            if (below) std::fill(dst + r.Left, dst + r.Right, *below | 0xff000000u);
            continue;
        }
        const uchar* const srcRow = sourceBits + sy * sourceStride;
        if (indexed) {
            if (identity) {
                IndexedRow(dst + r.Left, srcRow + firstCol, r.Width(), colour);
            } else {
                for (int x = r.Left; x < r.Right; ++x)
                    dst[x] = colour[srcRow[cols[static_cast<size_t>(x - r.Left)]]];
            }
            continue;
        }
        const auto* src = reinterpret_cast<const QRgb*>(srcRow);
        if (identity) {
            std::memcpy(dst + r.Left, src + firstCol,
                        sizeof(QRgb) * static_cast<size_t>(r.Width()));
            // RGB32 pixels already carry 0xff in the alpha byte; others get it set.
            if (!opaqueSource)
                for (int x = r.Left; x < r.Right; ++x) dst[x] |= 0xff000000u;
            continue;
        }
        const uchar* mrow = mask ? mask->constScanLine(sy) : nullptr;
        for (int x = r.Left; x < r.Right; ++x) {
            const int sx = cols[static_cast<size_t>(x - r.Left)];
            if (mrow && (mrow[sx >> 3] & (0x80 >> (sx & 7)))) continue;
            dst[x] = src[sx] | 0xff000000u;
        }
    }
    Changed();
}

void TCanvas::StretchDraw(const TRect& dest, const QImage& source) {
    if (source.isNull()) return;
    // An 8-bit picture (a grey or quantized JPEG) is drawn through its colour table, without
    // a 32-bit copy of all of it first: only the pixels that show are converted.
    const QImage rgb = source.format() == QImage::Format_Indexed8 ? source : AsRgb32(source);
    Blit(dest, rgb, nullptr, 0, 0, rgb.width(), rgb.height());
}

void TCanvas::MaskedStretchDraw(const TRect& dest, const QImage& source, const QImage& mask) {
    if (source.isNull()) return;
    const QImage rgb = AsRgb32(source);
    const QImage m =
        mask.format() == QImage::Format_Mono ? mask : mask.convertToFormat(QImage::Format_Mono);
    if (m.width() < rgb.width() || m.height() < rgb.height()) return;
    Blit(dest, rgb, &m, 0, 0, rgb.width(), rgb.height());
}

void TCanvas::StretchDrawTop(const TRect& dest, const QImage& source, const QImage* mask,
                             int height, std::optional<TColor> below) {
    if (source.isNull() || height < source.height()) return;
    const QImage rgb =
        source.format() == QImage::Format_Indexed8 && !mask ? source : AsRgb32(source);
    QImage m;
    if (mask) {
        m = mask->format() == QImage::Format_Mono ? *mask
                                                  : mask->convertToFormat(QImage::Format_Mono);
        if (m.width() < rgb.width() || m.height() < rgb.height()) return;
    }
    const QRgb colour = below.value_or(0);
    Blit(dest, rgb, mask ? &m : nullptr, 0, 0, rgb.width(), height, below ? &colour : nullptr);
}

void TCanvas::AlphaDraw(int x, int y, const QImage& argb) {
    const QImage src =
        argb.format() == QImage::Format_ARGB32 ? argb : argb.convertToFormat(QImage::Format_ARGB32);
    const TRect placed = Bounds(x + originX_, y + originY_, src.width(), src.height());
    const TRect r =
        placed.Intersected(clip_).Intersected({0, 0, surface_->width(), surface_->height()});
    if (r.IsEmpty()) return;
    for (int yy = r.Top; yy < r.Bottom; ++yy) {
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(yy - placed.Top));
        auto* d = reinterpret_cast<QRgb*>(surface_->scanLine(yy));
        for (int xx = r.Left; xx < r.Right; ++xx) {
            const QRgb p = s[xx - placed.Left];
            const int a = qAlpha(p);
            if (a == 0) continue;
            if (a == 255) {
                d[xx] = p;
                continue;
            }
            const QRgb q = d[xx];
            auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
            d[xx] = qRgb(mix(qRed(p), qRed(q)), mix(qGreen(p), qGreen(q)), mix(qBlue(p), qBlue(q)));
        }
    }
    Changed();
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect) {
    const QImage& s = source.Surface();
    const TRect sr = sourceRect.Intersected({0, 0, s.width(), s.height()});
    if (sr != sourceRect && source.backdrop_) FillRect(dest, *source.backdrop_);
    if (sr.IsEmpty()) return;
    // Copy out first: source and destination may be the same surface.
    const QImage part =
        s.copy(sr.Left, sr.Top, sr.Width(), sr.Height()).convertToFormat(QImage::Format_RGB32);
    TRect d = dest;
    if (sr != sourceRect) {
        // Keep the scale of the full request for the part that exists.
        const double fx = double(dest.Width()) / sourceRect.Width(),
                     fy = double(dest.Height()) / sourceRect.Height();
        d = {dest.Left + int((sr.Left - sourceRect.Left) * fx),
             dest.Top + int((sr.Top - sourceRect.Top) * fy),
             dest.Left + int((sr.Right - sourceRect.Left) * fx),
             dest.Top + int((sr.Bottom - sourceRect.Top) * fy)};
    }
    Blit(d, part, nullptr, 0, 0, part.width(), part.height());
}

TColor TCanvas::Pixel(int x, int y) const {
    x += originX_;
    y += originY_;
    if (x < 0 || y < 0 || x >= surface_->width() || y >= surface_->height()) return 0;
    return reinterpret_cast<const QRgb*>(surface_->constScanLine(y))[x] | 0xff000000u;
}

}  // namespace kx
