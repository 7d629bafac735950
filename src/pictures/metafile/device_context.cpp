#include "device_context.h"

#include "record.h"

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
    visible_ = state.clip ? surface_ & QRectF(state.clip->boundingRect()) : surface_;
    if (state.clip) {
        QRegion r = *state.clip;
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

void DeviceContext::SelectStock(uint32_t index) {
    switch (index) {
        case 0:
        case 18: state.brush = GBrush{BS_SOLID, Qt::white, 0, {}}; break;
        case 1: state.brush = GBrush{BS_SOLID, QColor(0xc0, 0xc0, 0xc0), 0, {}}; break;
        case 2: state.brush = GBrush{BS_SOLID, QColor(0x80, 0x80, 0x80), 0, {}}; break;
        case 3: state.brush = GBrush{BS_SOLID, QColor(0x40, 0x40, 0x40), 0, {}}; break;
        case 4: state.brush = GBrush{BS_SOLID, Qt::black, 0, {}}; break;
        case 5: state.brush = GBrush{BS_NULL, Qt::white, 0, {}}; break;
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
