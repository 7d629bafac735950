// The bytes of one metafile record, read little-endian. Every access is checked by the caller
// through Has() first: a record whose sizes or counts do not fit ends playback.
#pragma once
#include <QColor>
#include <QPointF>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kx::mf {

struct Rec {
    const char* p = nullptr;
    size_t n = 0;
    bool Has(size_t off, size_t len) const { return off <= n && len <= n - off; }
    uint16_t U16(size_t o) const {
        return static_cast<uint16_t>(uint8_t(p[o]) | uint8_t(p[o + 1]) << 8);
    }
    int16_t I16(size_t o) const { return static_cast<int16_t>(U16(o)); }
    uint32_t U32(size_t o) const { return uint32_t(U16(o)) | uint32_t(U16(o + 2)) << 16; }
    int32_t I32(size_t o) const { return static_cast<int32_t>(U32(o)); }
    float F32(size_t o) const {
        const uint32_t v = U32(o);
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
    std::string_view Span(size_t off, size_t len) const { return {p + off, len}; }
};

// A colour reference: 0x00BBGGRR.
inline QColor ColorRef(uint32_t c) {
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

// `count` points from `off`: pairs of 16-bit values when `small`, else of 32-bit values.
// The caller has checked that they fit.
inline std::vector<QPointF> ReadPoints(const Rec& r, size_t off, size_t count, bool small) {
    std::vector<QPointF> pts;
    pts.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (small) pts.emplace_back(r.I16(off + 4 * i), r.I16(off + 4 * i + 2));
        else pts.emplace_back(r.I32(off + 8 * i), r.I32(off + 8 * i + 4));
    }
    return pts;
}

// A rectangle as records store it: left, top, right, bottom.
using RectL = std::array<int32_t, 4>;

// The rectangles of region data (a 32-byte header, then the rectangles) of `cb` bytes at
// `at`. False when they do not fit.
inline bool ReadRegionData(const Rec& r, size_t at, size_t cb, std::vector<RectL>& out) {
    if (!r.Has(at, cb) || cb < 32) return false;
    const size_t count = r.U32(at + 8);
    if ((cb - 32) / 16 < count) return false;
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t o = at + 32 + 16 * i;
        out[i] = {r.I32(o), r.I32(o + 4), r.I32(o + 8), r.I32(o + 12)};
    }
    return true;
}

}  // namespace kx::mf
