#include "device_context.h"

#include <algorithm>

namespace kx::mf {

GPen PenFrom(uint32_t style, double width, uint32_t color, bool geometric) {
    GPen pen;
    pen.style = int(style & 0x0f);
    if (pen.style > PS_INSIDEFRAME) pen.style = PS_SOLID;
    pen.width = std::abs(width);
    pen.cosmetic = width == 0 || (!geometric && width <= 1);
    pen.geometric = geometric;
    pen.color = ColorRef(color);
    switch (style & 0x0f00) {
        case 0x100: pen.cap = Qt::SquareCap; break;
        case 0x200: pen.cap = Qt::FlatCap; break;
        default: pen.cap = Qt::RoundCap; break;
    }
    switch (style & 0xf000) {
        case 0x1000: pen.join = Qt::BevelJoin; break;
        case 0x2000: pen.join = Qt::MiterJoin; break;
        default: pen.join = Qt::RoundJoin; break;
    }
    return pen;
}

DeviceContext::DeviceContext(QPainter& p, bool wmf) : painter(p), wmf_(wmf) {
    base_ = p.hasClipping() ? std::optional<QRegion>(p.clipRegion()) : std::nullopt;
    const QPaintDevice* device = p.device();
    surface_ =
        device ? p.transform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()))
               : QRectF(-kLimit, -kLimit, 2 * kLimit, 2 * kLimit);
    if (base_) surface_ &= QRectF(base_->boundingRect());
    visible_ = surface_;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// ---------------------------------------------------------------------------------------
// Mapping.

void DeviceContext::SetDeviceMapping(double ax, double bx, double ay, double by, double umPerPxX,
                                     double umPerPxY) {
    devAx_ = ax, devBx_ = bx, devAy_ = ay, devBy_ = by;
    umPerPxX_ = umPerPxX, umPerPxY_ = umPerPxY;
}

QPointF DeviceContext::PageScale() const {
    const DcState& s = state;
    double sx, sy;
    if (wmf_ || s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC) {
        sx = s.vpExt.x() / s.winExt.x();
        sy = s.vpExt.y() / s.winExt.y();
        if (!wmf_ && s.mapMode == MM_ISOTROPIC) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
    } else if (s.mapMode == MM_TEXT) {
        sx = sy = 1;
    } else {
        static constexpr double kUnitUm[] = {0, 0, 100, 10, 254, 25.4, 25400.0 / 1440};
        const double u = kUnitUm[s.mapMode];
        sx = u / umPerPxX_;
        sy = -u / umPerPxY_;
    }
    // Extents scaled down to nothing or up to infinity leave no usable mapping.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0) sx = sy = 1;
    return {sx, sy};
}

QTransform DeviceContext::Mapping() const {
    const QPointF scale = PageScale();
    const double sx = scale.x(), sy = scale.y();
    // page -> device
    const QTransform page(sx, 0, 0, sy, state.vpOrg.x() - state.winOrg.x() * sx,
                          state.vpOrg.y() - state.winOrg.y() * sy);
    const QTransform device(devAx_, 0, 0, devAy_, devBx_, devBy_);
    return state.world * page * device;
}

QPoint DeviceContext::Round(QPointF q) {
    if (!std::isfinite(q.x()) || !std::isfinite(q.y())) return QPoint(0, 0);
    return QPoint(int(std::lround(std::clamp(q.x(), -kLimit, kLimit))),
                  int(std::lround(std::clamp(q.y(), -kLimit, kLimit))));
}

double DeviceContext::ScaleX() const {
    const QTransform m = Mapping();
    return std::hypot(m.m11(), m.m12());
}

double DeviceContext::ScaleY() const {
    const QTransform m = Mapping();
    return std::hypot(m.m21(), m.m22());
}

QRect DeviceContext::DeviceRect(QPoint a, QPoint c) {
    return QRect(QPoint(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
                 QPoint(std::max(a.x(), c.x()) - 1, std::max(a.y(), c.y()) - 1));
}

// ---------------------------------------------------------------------------------------
// Clipping.

void DeviceContext::ApplyClip() {
    std::optional<QRegion> own = state.clip;
    if (state.meta) own = own ? *own & *state.meta : *state.meta;
    visible_ = own ? surface_ & QRectF(own->boundingRect()) : surface_;
    if (own) {
        QRegion r = *own;
        if (base_) r &= *base_;
        painter.setClipRegion(r);
    } else if (base_) {
        painter.setClipRegion(*base_);
    } else {
        painter.setClipping(false);
    }
}

void DeviceContext::CombineClip(const QRegion& region, int mode) {
    static const QRegion everything(
        QRect(QPoint(-int(kLimit), -int(kLimit)), QPoint(int(kLimit), int(kLimit))));
    const QRegion current = state.clip ? *state.clip : everything;
    switch (mode) {
        case RGN_AND: state.clip = current & region; break;
        case RGN_OR: state.clip = current | region; break;
        case RGN_XOR: state.clip = current ^ region; break;
        case RGN_DIFF: state.clip = current - region; break;
        case RGN_COPY: state.clip = region; break;
        default: return;
    }
    ApplyClip();
}

void DeviceContext::IntersectClip(double l, double t, double r, double b, bool exclude) {
    CombineClip(QRegion(DeviceRect(Dev(l, t), Dev(r, b))), exclude ? RGN_DIFF : RGN_AND);
}

void DeviceContext::ResetClip() {
    state.clip.reset();
    ApplyClip();
}

void DeviceContext::OffsetClip(double x, double y) {
    if (!state.clip) return;
    const QPoint offset = Dev(x, y) - Dev(0, 0);
    state.clip->translate(offset);
    ApplyClip();
}

void DeviceContext::SetMetaRegion() {
    if (!state.clip) return;
    state.meta = state.meta ? *state.meta & *state.clip : *state.clip;
    ResetClip();
}

QRegion DeviceContext::RegionOf(const std::vector<RectL>& rects, bool deviceUnits) const {
    // Joined pairwise: one rectangle at a time would cost the square of their number.
    std::vector<QRegion> parts;
    parts.reserve(rects.size());
    for (const RectL& r : rects) {
        const QPoint a = deviceUnits ? Round(DeviceToPainter(r[0], r[1])) : Dev(r[0], r[1]);
        const QPoint b = deviceUnits ? Round(DeviceToPainter(r[2], r[3])) : Dev(r[2], r[3]);
        parts.emplace_back(DeviceRect(a, b));
    }
    while (parts.size() > 1) {
        for (size_t i = 0; i + 1 < parts.size(); i += 2) parts[i / 2] = parts[i] | parts[i + 1];
        if (parts.size() % 2) parts[parts.size() / 2] = parts.back();
        parts.resize((parts.size() + 1) / 2);
    }
    return parts.empty() ? QRegion() : parts[0];
}

// ---------------------------------------------------------------------------------------
// Saved states.

void DeviceContext::Save() {
    if (saved_.size() < kMaxSavedStates) saved_.push_back(state);
}

void DeviceContext::Restore(int which) {
    size_t keep;
    if (which < 0) {
        const size_t back = size_t(-int64_t(which));
        if (back > saved_.size()) return;
        keep = saved_.size() - back;
    } else {
        if (which == 0 || size_t(which) > saved_.size()) return;
        keep = size_t(which) - 1;
    }
    state = saved_[keep];
    saved_.resize(keep);
    ApplyClip();
}

// ---------------------------------------------------------------------------------------
// Objects.

void DeviceContext::PutInFreeSlot(const GObject& o) {
    // With no free slot the object is lost, as on the platform.
    for (GObject& slot : objects_)
        if (slot.kind == GObject::None) {
            slot = o;
            return;
        }
}

void DeviceContext::Select(size_t index) {
    if (index >= objects_.size()) return;
    const GObject& o = objects_[index];
    switch (o.kind) {
        case GObject::Pen: state.pen = o.pen; break;
        case GObject::Brush: state.brush = o.brush; break;
        case GObject::Font: state.font = o.font; break;
        default: break;
    }
}

namespace {

std::optional<GBrush> StockBrush(uint32_t index) {
    switch (index) {
        case 0:
        case 18: return GBrush{BS_SOLID, Qt::white, 0, {}};
        case 1: return GBrush{BS_SOLID, QColor(0xc0, 0xc0, 0xc0), 0, {}};
        case 2: return GBrush{BS_SOLID, QColor(0x80, 0x80, 0x80), 0, {}};
        case 3: return GBrush{BS_SOLID, QColor(0x40, 0x40, 0x40), 0, {}};
        case 4: return GBrush{BS_SOLID, Qt::black, 0, {}};
        case 5: return GBrush{BS_NULL, Qt::white, 0, {}};
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<GBrush> DeviceContext::BrushAt(uint32_t index) const {
    if (index & 0x80000000u) return StockBrush(index & 0x7fffffffu);
    const GObject* o = Object(index);
    if (!o || o->kind != GObject::Brush) return std::nullopt;
    return o->brush;
}

void DeviceContext::SelectStock(uint32_t index) {
    if (const std::optional<GBrush> brush = StockBrush(index)) {
        state.brush = *brush;
        return;
    }
    switch (index) {
        case 6: state.pen = GPen{PS_SOLID, 0, true, Qt::white}; break;
        case 7:
        case 19: state.pen = GPen{PS_SOLID, 0, true, Qt::black}; break;
        case 8: state.pen = GPen{PS_NULL, 0, true, Qt::black}; break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        case 17: state.font = GFont{}; break;
        default: break;
    }
}

}  // namespace kx::mf
