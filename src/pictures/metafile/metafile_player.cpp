/*
 * Plays enhanced and Windows metafile records onto a QPainter by emulating a drawing context. Each
 * public entry point saves the painter, builds a Player and runs PlayEmf or PlayWmf. Those walk
 * the record stream, check every record's size against the remaining bytes, and hand it to
 * EmfRecord or WmfRecord until the end record, a record too short for its fields, or the end of
 * the data. The handlers update one DcState (mapping, pen, brush, font, modes, clip, current
 * position) and a table of created objects. They call shared drawing helpers that map logical
 * coordinates to painter coordinates through Mapping(). A path bracket collects shapes in path_
 * for later filling, stroking or clipping, and a stack of saved states backs the save and restore
 * records.
 */
#include "metafile_player.h"

#include "pictures/bmp/dib.h"
#include "platform/cp1251.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace kx {

namespace {

// ---------------------------------------------------------------------------------------
// Bytes of one record, with every access checked by the caller through Has().

struct Rec {
    // Points into the caller's metafile bytes, which must outlive the Rec; nothing is copied.
    const char* p = nullptr;
    // Bytes readable from p: the record size for a dispatched record, or everything left in the
    // data for the head used to read a record's size.
    size_t n = 0;
    // Written as len <= n - off, after off <= n, so that a huge offset or length cannot wrap
    // around size_t. For example, n = 20, off = 16, len = 8 fails because 8 > 4.
    bool Has(size_t off, size_t len) const { return off <= n && len <= n - off; }
    // Little-endian read with no bounds check of its own; the caller must have passed Has for
    // these bytes.
    uint16_t U16(size_t o) const {
        return static_cast<uint16_t>(uint8_t(p[o]) | uint8_t(p[o + 1]) << 8);
    }
    int16_t I16(size_t o) const { return static_cast<int16_t>(U16(o)); }
    // Joins two little-endian halves, so the bytes 01 02 03 04 read as 0x04030201.
    uint32_t U32(size_t o) const { return uint32_t(U16(o)) | uint32_t(U16(o + 2)) << 16; }
    int32_t I32(size_t o) const { return static_cast<int32_t>(U32(o)); }
    // Reinterprets the 32 bits through memcpy rather than a pointer cast. The result may be NaN or
    // infinite, so the world-transform reader tests each value.
    float F32(size_t o) const {
        const uint32_t v = U32(o);
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
    // A view into the record, not a copy; the range must already have passed Has.
    std::string_view Span(size_t off, size_t len) const { return {p + off, len}; }
};

// Device coordinates far outside any surface are pulled in, so that hostile values cannot
// overflow the rasteriser; ordinary pictures never come near this.
constexpr double kLimit = 1 << 22;
// MakePen clamps every pen to 1..4096 device pixels, and TextOut caps the font's pixel size at
// 2048.
constexpr double kMaxPenWidth = 4096, kMaxFontPixels = 2048;
// Save ignores pushes past this depth, so restore counts refer only to the states actually kept.
constexpr size_t kMaxSavedStates = 4096;

// The colour value keeps red in the low byte, then green, then blue, and the top byte is dropped.
// For example, 0x00FF8000 gives red 0, green 0x80 and blue 0xFF.
QColor ColorRef(uint32_t c) {
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

// ---------------------------------------------------------------------------------------
// Drawing objects and the drawing state.

enum PenStyle { PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME };
// Value 4 has no entry; MakeBrush treats any style it does not list as a solid colour.
enum BrushStyle {
    BS_SOLID = 0,
    BS_NULL = 1,
    BS_HATCHED = 2,
    BS_PATTERN = 3,
    BS_DIBPATTERN = 5,
    BS_DIBPATTERNPT = 6
};

// The width stays in logical units and becomes device pixels only when MakePen runs, using the
// mapping current at the time of drawing.
struct GPen {
    int style = PS_SOLID;
    double width = 0;      // logical units; 0 = one pixel
    // When set, MakePen draws one device pixel wide whatever the mapping.
    bool cosmetic = true;  // always one pixel wide
    QColor color = Qt::black;
    // For pens that end up one pixel wide, MakePen replaces the cap with a flat one.
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
};

// The pattern image is set only for pattern brushes whose bitmap decoded; otherwise the colour is
// used.
struct GBrush {
    int style = BS_SOLID;
    QColor color = Qt::white;
    // MakeBrush maps indices 0 to 5 to Qt hatch patterns, and any other value to a solid fill.
    int hatch = 0;
    QImage pattern;
};

struct GFont {
    int height = 0;  // logical; negative: character height, positive: cell height, 0: default
    int escapement = 0;
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    // Text8 decodes 8-bit text through code page 1251 for the values 1 and 204, and as Latin-1
    // otherwise.
    int charset = 1;
    QString face;
    // A stock font, or one with height 0, is drawn by TextOut at a fixed 16 pixels, independent of
    // the mapping.
    bool stock = true;  // the system font: a fixed size in device pixels
};

// One slot of the object table. Select uses only the member that matches kind. None marks a free
// slot that WmfCreate may fill, and Other takes a slot whose selection changes nothing.
struct GObject {
    enum Kind { None, Pen, Brush, Font, Other } kind = None;
    GPen pen;
    GBrush brush;
    GFont font;
};

enum MapMode {
    MM_TEXT = 1,
    MM_LOMETRIC,
    MM_HIMETRIC,
    MM_LOENGLISH,
    MM_HIENGLISH,
    MM_TWIPS,
    MM_ISOTROPIC,
    MM_ANISOTROPIC
};

// The whole drawing context, clip included. Save copies it onto saved_, and Restore copies one
// back, so every field here is covered by save and restore records.
struct DcState {
    int mapMode = MM_TEXT;
    // Extents start at 1 so that PageScale never divides by zero before a record sets them.
    QPointF winOrg{0, 0}, winExt{1, 1}, vpOrg{0, 0}, vpExt{1, 1};
    QTransform world;
    GPen pen;
    GBrush brush;
    GFont font;
    QColor textColor = Qt::black, bkColor = Qt::white;
    // With 2, DrawShape paints the background colour under hatch patterns and TextOut fills a box
    // behind the text.
    int bkMode = 2;     // OPAQUE
    // Value 2 selects the winding rule and anything else the odd-even rule, in DrawShape and for
    // clip paths.
    int polyFill = 1;   // ALTERNATE
    // Bit 1 makes text start at the current position and move it; bits 2 and 4 pick right (2) or
    // centre (6) alignment; bits 8 and 16 pick bottom (8) or baseline (24).
    int textAlign = 0;  // TA_LEFT | TA_TOP
    // Value 11 stops shapes and text, 1 and 16 force black and white, and SetupComposition maps a
    // few more values to raster operations.
    int rop2 = 13;      // R2_COPYPEN
    // Set by the arc-direction record when its value is 2; ArcShape reads it.
    bool clockwise = false;
    QPointF cur{0, 0};            // current position, logical
    // Holds only the clip the records built. ApplyClip intersects it with base_ whenever it
    // reaches the painter.
    std::optional<QRegion> clip;  // in painter coordinates; none = no clip of our own
};

// ---------------------------------------------------------------------------------------

class Player {
public:
    // base_ keeps the clip the painter already had, so that ApplyClip can intersect every clip set
    // by the records with it. Antialiasing and smooth scaling are turned off so that shapes and
    // bitmaps land on whole device pixels.
    Player(QPainter& painter, bool wmf) : p_(painter), wmf_(wmf) {
        base_ = painter.hasClipping() ? std::optional<QRegion>(painter.clipRegion()) : std::nullopt;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }

    // Draws an enhanced metafile, given from its header record, so that its frame fills dest.
    void PlayEmf(std::string_view data, const QRectF& dest);
    // Draws the records of a Windows metafile, which start with the 18-byte standard header, so
    // that window, in logical units, fills dest.
    void PlayWmf(std::string_view data, const QRect& window, const QRectF& dest);

private:
    // Mapping: logical -> (world) -> page -> device (window/viewport) -> painter.
    QPointF PageScale();  // device units per logical unit, with sign
    // Recomputed from s_ on every call, with nothing cached, so any state record takes effect at
    // the next drawing call.
    QTransform Mapping();
    // The point in painter coordinates, unrounded; ArcShape and TextOut use this precision.
    QPointF Map(double x, double y) { return Mapping().map(QPointF(x, y)); }
    // Non-finite coordinates collapse to the origin. The others are clamped to ±kLimit (4194304)
    // before lround, so that the conversion to int cannot overflow.
    static QPoint Round(QPointF q) {
        if (!std::isfinite(q.x()) || !std::isfinite(q.y())) return QPoint(0, 0);
        return QPoint(int(std::lround(std::clamp(q.x(), -kLimit, kLimit))),
                      int(std::lround(std::clamp(q.y(), -kLimit, kLimit))));
    }
    // Logical point to a whole painter pixel, the form in which most shapes are built.
    QPoint Dev(double x, double y) { return Round(Map(x, y)); }
    // Applies only the reference-device-to-painter part of the mapping. Region rectangles are
    // given in device units, so they skip the world transform and the window-to-viewport step.
    QPointF DeviceToPainter(double x, double y) const {
        return {devAx_ * x + devBx_, devAy_ * y + devBy_};
    }
    // Length of the image of the logical x unit vector, rotation included. For example, a world
    // transform turned 90 degrees with a page scale of 2 gives 2.
    double ScaleX() {
        const QTransform m = Mapping();
        return std::hypot(m.m11(), m.m12());
    }
    // The same for the logical y unit vector; used for font heights and corner radii.
    double ScaleY() {
        const QTransform m = Mapping();
        return std::hypot(m.m21(), m.m22());
    }

    // Drawing.
    bool Drawing() const { return s_.rop2 != 11; }  // R2_NOP draws nothing
    // Picks the painter's composition mode for the current rop2; callers reset it to SourceOver
    // afterwards.
    void SetupComposition();
    QPen MakePen();
    QBrush MakeBrush();
    void DrawShape(const QPainterPath& path, bool fill, bool stroke);
    // Inside a path bracket, the shape is only appended to path_; the fill and stroke flags then
    // do not apply.
    void AddOrDraw(const QPainterPath& path, bool fill, bool stroke);
    QRectF ShapeRect(double l, double t, double r, double b);
    void Polyline(const std::vector<QPointF>& logical, bool closed, bool fromCurrent);
    void Bezier(const std::vector<QPointF>& logical, bool fromCurrent);
    void ArcShape(int kind, double l, double t, double r, double b, double xs, double ys, double xe,
                  double ye);
    void RoundRect(double l, double t, double r, double b, double w, double h);
    void TextOut(double x, double y, const QString& text, const std::vector<double>& dx,
                 uint32_t options, const QRect* rect);
    void Blit(double x, double y, double cx, double cy, const QImage* image, QRect source,
              uint32_t rop);
    // Fills in painter coordinates with a given composition mode, then goes back to SourceOver.
    void FillDeviceRect(const QRect& r, const QBrush& brush, QPainter::CompositionMode mode);

    // Clipping and state.
    void ApplyClip();
    void CombineClip(const QRegion& region, int mode);
    void IntersectClip(double l, double t, double r, double b, bool exclude);
    void Save();
    void Restore(int which);
    void SelectStock(uint32_t index);
    void Select(const GObject& o);

    // Returns false only when a record is too short for the fields it must have; PlayEmf then
    // stops.
    bool EmfRecord(uint32_t type, const Rec& r);
    bool WmfRecord(uint16_t fn, const Rec& r);
    // Puts a new object into the lowest free slot of objects_, as Windows metafiles number their
    // objects.
    bool WmfCreate(const GObject& o);

    // A reference to the caller's painter; a Player lives only for a single playback call.
    QPainter& p_;
    // For Windows metafiles, PageScale always works from the extents, whatever mapping mode is
    // set.
    bool wmf_;
    std::optional<QRegion> base_;
    DcState s_;
    // Bounded by kMaxSavedStates through Save.
    std::vector<DcState> saved_;
    // Sized from the header's object count; records with indices outside it are ignored.
    std::vector<GObject> objects_;
    // EMF: reference device pixels -> painter coordinates; micrometres per device pixel.
    double devAx_ = 1, devBx_ = 0, devAy_ = 1, devBy_ = 0;
    // Micrometres per reference-device pixel, used for the metric and English mapping modes.
    double umPerPxX_ = 1, umPerPxY_ = 1;
    // Path bracket.
    bool inPath_ = false;
    // Held in painter coordinates, since every point is mapped through Dev when it is added.
    QPainterPath path_;
    // Set by end path; fill, stroke and clip-path records use path_ only when it is set and no
    // bracket is open.
    bool pathDone_ = false;
};

// For anisotropic mode the scale is viewport extent over window extent per axis. For example,
// winExt (1000, 1000) and vpExt (500, -250) give (0.5, -0.25), and isotropic mode turns that into
// (0.25, -0.25) by taking the smaller magnitude while keeping each sign.
QPointF Player::PageScale() {
    double sx, sy;
    if (wmf_ || s_.mapMode == MM_ISOTROPIC || s_.mapMode == MM_ANISOTROPIC) {
        sx = s_.vpExt.x() / s_.winExt.x();
        sy = s_.vpExt.y() / s_.winExt.y();
        if (!wmf_ && s_.mapMode == MM_ISOTROPIC) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
    } else if (s_.mapMode == MM_TEXT) {
        sx = sy = 1;
    } else {
        // Micrometres per logical unit, indexed by mapping mode. For example, MM_HIMETRIC (3) is
        // 10 µm, so with 250 µm per device pixel sx is 0.04 and sy is -0.04.
        static constexpr double kUnitUm[] = {0, 0, 100, 10, 254, 25.4, 25400.0 / 1440};
        const double u = kUnitUm[s_.mapMode];
        sx = u / umPerPxX_;
        // Negative, so that logical y grows upwards in these modes.
        sy = -u / umPerPxY_;
    }
    // Extents scaled down to nothing or up to infinity leave no usable mapping.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0) sx = sy = 1;
    return {sx, sy};
}

// QTransform multiplies row vectors, so world is applied first, then the window-to-viewport step,
// then the device-to-painter step. For example, winOrg x 100, vpOrg x 10 and sx 0.5 map logical x
// 100 to device x 10, and x 300 to 110.
QTransform Player::Mapping() {
    const QPointF scale = PageScale();
    const double sx = scale.x(), sy = scale.y();
    // page -> device
    const QTransform page(sx, 0, 0, sy, s_.vpOrg.x() - s_.winOrg.x() * sx,
                          s_.vpOrg.y() - s_.winOrg.y() * sy);
    // For enhanced files PlayEmf sets these from the frame and dest. For Windows files they stay
    // at identity, because PlayWmf puts dest into the viewport itself.
    const QTransform device(devAx_, 0, 0, devAy_, devBx_, devBy_);
    return s_.world * page * device;
}

// ---------------------------------------------------------------------------------------
// Pens, brushes and the raster operation.

void Player::SetupComposition() {
    // Any rop2 not listed draws normally.
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (s_.rop2) {
        case 4: mode = QPainter::RasterOp_NotSource; break;             // R2_NOTCOPYPEN
        case 6: mode = QPainter::RasterOp_NotDestination; break;        // R2_NOT
        case 7: mode = QPainter::RasterOp_SourceXorDestination; break;  // R2_XORPEN
        case 9: mode = QPainter::RasterOp_SourceAndDestination; break;  // R2_MASKPEN
        case 15: mode = QPainter::RasterOp_SourceOrDestination; break;  // R2_MERGEPEN
        default: break;
    }
    p_.setCompositionMode(mode);
}

QPen Player::MakePen() {
    const GPen& g = s_.pen;
    if (g.style == PS_NULL) return Qt::NoPen;
    // rop2 1 draws in black and 16 in white whatever the pen colour; MakeBrush does the same.
    QColor color = s_.rop2 == 1 ? QColor(Qt::black) : s_.rop2 == 16 ? QColor(Qt::white) : g.color;
    double w = g.cosmetic ? 1 : std::round(g.width * ScaleX());
    w = std::clamp(w, 1.0, kMaxPenWidth);
    QPen pen(color, w);
    switch (g.style) {
        case PS_DASH: pen.setStyle(Qt::DashLine); break;
        case PS_DOT: pen.setStyle(Qt::DotLine); break;
        case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
        case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
        default: pen.setStyle(Qt::SolidLine); break;
    }
    // A width of one pixel uses a flat cap, so that line ends do not extend past their endpoints.
    pen.setCapStyle(w <= 1 ? Qt::FlatCap : g.cap);
    pen.setJoinStyle(g.join);
    return pen;
}

// Hatch indices outside 0 to 5 fall back to a solid fill, and pattern brushes without a decoded
// image fall back to their colour.
QBrush Player::MakeBrush() {
    const GBrush& g = s_.brush;
    QColor color = s_.rop2 == 1 ? QColor(Qt::black) : s_.rop2 == 16 ? QColor(Qt::white) : g.color;
    switch (g.style) {
        case BS_NULL: return Qt::NoBrush;
        case BS_HATCHED: {
            static constexpr Qt::BrushStyle kHatch[] = {Qt::HorPattern,   Qt::VerPattern,
                                                        Qt::FDiagPattern, Qt::BDiagPattern,
                                                        Qt::CrossPattern, Qt::DiagCrossPattern};
            return QBrush(color, g.hatch >= 0 && g.hatch < 6 ? kHatch[g.hatch] : Qt::SolidPattern);
        }
        case BS_PATTERN:
        case BS_DIBPATTERN:
        case BS_DIBPATTERNPT:
            if (!g.pattern.isNull()) return QBrush(g.pattern);
            return QBrush(color);
        default: return QBrush(color);
    }
}

// Does nothing under R2_NOP. Fills before stroking, so the outline lies on top, and paints the
// background colour first under an opaque hatch.
void Player::DrawShape(const QPainterPath& path, bool fill, bool stroke) {
    if (!Drawing()) return;
    SetupComposition();
    // The fill rule is read at drawing time, so a fill-mode record placed after a path's points
    // still applies to that path.
    const Qt::FillRule rule = s_.polyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill;
    if (fill) {
        // A copy, because path is const and the stroke uses the original.
        QPainterPath filled = path;
        filled.setFillRule(rule);
        if (s_.brush.style == BS_HATCHED && s_.bkMode == 2) p_.fillPath(filled, s_.bkColor);
        const QBrush brush = MakeBrush();
        if (brush.style() != Qt::NoBrush) p_.fillPath(filled, brush);
    }
    if (stroke) {
        const QPen pen = MakePen();
        if (pen.style() != Qt::NoPen) p_.strokePath(path, pen);
    }
    // The composition mode goes back to SourceOver so it cannot affect the next call.
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Shapes drawn inside a path bracket are kept in path_ until a fill, stroke or clip-path record
// uses it.
void Player::AddOrDraw(const QPainterPath& path, bool fill, bool stroke) {
    if (inPath_) path_.addPath(path);
    else DrawShape(path, fill, stroke);
}

// The area a rectangle, ellipse or arc of these corners covers: like the platform, the right
// and bottom edges are excluded, so (0,0)-(10,10) paints ten pixels across.
QRectF Player::ShapeRect(double l, double t, double r, double b) {
    // Corners may come in either order. Equal corners give a width or height of -1, which the
    // callers test before drawing.
    QPoint a = Dev(l, t), c = Dev(r, b);
    const int x0 = std::min(a.x(), c.x()), x1 = std::max(a.x(), c.x());
    const int y0 = std::min(a.y(), c.y()), y1 = std::max(a.y(), c.y());
    return QRectF(x0, y0, x1 - x0 - 1, y1 - y0 - 1);
}

// Without fromCurrent, the first point starts the line. With it, the line starts at the current
// position, and the current position moves to the last point.
void Player::Polyline(const std::vector<QPointF>& pts, bool closed, bool fromCurrent) {
    QPainterPath path;
    size_t i = 0;
    if (fromCurrent) {
        path.moveTo(Dev(s_.cur.x(), s_.cur.y()));
    } else {
        if (pts.empty()) return;
        path.moveTo(Dev(pts[0].x(), pts[0].y()));
        i = 1;
    }
    for (; i < pts.size(); ++i) path.lineTo(Dev(pts[i].x(), pts[i].y()));
    if (fromCurrent && !pts.empty()) s_.cur = pts.back();
    if (closed) path.closeSubpath();
    // Inside a bracket whose path already has content, the points continue path_'s open figure
    // from its last point, and the local path is dropped.
    if (inPath_ && fromCurrent && !path_.isEmpty()) {
        for (size_t k = 0; k < pts.size(); ++k) path_.lineTo(Dev(pts[k].x(), pts[k].y()));
        return;
    }
    // A closed shape is also filled.
    AddOrDraw(path, closed, true);
}

// After the start, points are read in triples (two control points, then an end point); one or two
// points left over are ignored. For example, seven points without fromCurrent give curves from
// points 1 to 3 and 4 to 6.
void Player::Bezier(const std::vector<QPointF>& pts, bool fromCurrent) {
    QPainterPath path;
    size_t i = 0;
    const bool extend = inPath_ && fromCurrent && !path_.isEmpty();
    QPainterPath& target = extend ? path_ : path;
    if (fromCurrent) {
        if (!extend) path.moveTo(Dev(s_.cur.x(), s_.cur.y()));
    } else {
        if (pts.empty()) return;
        path.moveTo(Dev(pts[0].x(), pts[0].y()));
        i = 1;
    }
    for (; i + 3 <= pts.size(); i += 3)
        target.cubicTo(Dev(pts[i].x(), pts[i].y()), Dev(pts[i + 1].x(), pts[i + 1].y()),
                       Dev(pts[i + 2].x(), pts[i + 2].y()));
    // With fromCurrent, the current position becomes the last end point read. For example, six
    // points leave i at 6, so it takes pts[5].
    if (fromCurrent && !pts.empty()) s_.cur = pts[i - (i > 0 ? 1 : 0)];
    // When extending path_, the curves already went into it, so nothing more is added.
    if (!extend) AddOrDraw(path, false, true);
}

// kind: 0 arc, 1 chord, 2 pie, 3 arc joined by a line from the current position. The arc runs from
// the radial through the start point to the radial through the end point, counter-clockwise unless
// the direction was set otherwise.
void Player::ArcShape(int kind, double l, double t, double r, double b, double xs, double ys,
                      double xe, double ye) {
    // The ellipse's box goes through ShapeRect, so a box with no width or height draws nothing.
    const QRectF rect = ShapeRect(l, t, r, b);
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const QPointF c = rect.center();
    // The start and end points only set directions from the centre; they need not lie on the
    // ellipse.
    const QPointF s = Map(xs, ys), e = Map(xe, ye);
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    // Parametric angles of the points where the radials meet the ellipse (y grows upwards).
    const double a0 = std::atan2(-(s.y() - c.y()) / ry, (s.x() - c.x()) / rx) * 180 / M_PI;
    const double a1 = std::atan2(-(e.y() - c.y()) / ry, (e.x() - c.x()) / rx) * 180 / M_PI;
    // Counter-clockwise is meant in logical space: a mapping that flips one axis turns it.
    const QTransform m = Mapping();
    // A negative determinant means the mapping flips one axis, as the metric modes do with their
    // negative y scale.
    const bool flipped = m.m11() * m.m22() - m.m12() * m.m21() < 0;
    const bool clockwise = s_.clockwise != flipped;
    // The sweep is brought into (0, 360], so equal start and end angles give a full ellipse. For
    // example, counter-clockwise from 350 to 10 gives -340, which becomes 20. Clockwise it is 340,
    // then negated to -340.
    double sweep = clockwise ? a0 - a1 : a1 - a0;
    while (sweep <= 0) sweep += 360;
    while (sweep > 360) sweep -= 360;
    if (clockwise) sweep = -sweep;
    QPainterPath path;
    // A pie runs from the centre along the arc and back to the centre.
    if (kind == 2) {
        path.moveTo(c);
        path.arcTo(rect, a0, sweep);
        path.closeSubpath();
    } else if (kind == 3) {
        // arcMoveTo on a scratch path finds where the arc starts, so the joining line can end
        // there.
        QPainterPath start;
        start.arcMoveTo(rect, a0);
        path.moveTo(Dev(s_.cur.x(), s_.cur.y()));
        path.lineTo(start.currentPosition());
        path.arcTo(rect, a0, sweep);
    } else {
        path.arcMoveTo(rect, a0);
        path.arcTo(rect, a0, sweep);
        if (kind == 1) path.closeSubpath();
    }
    AddOrDraw(path, kind != 0, true);
}

// w and h are the full width and height of the corner ellipse in logical units, halved into radii
// and capped at half the box. For example, w = 20 at a scale of 0.5 gives a 5-pixel radius.
void Player::RoundRect(double l, double t, double r, double b, double w, double h) {
    const QRectF rect = ShapeRect(l, t, r, b);
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const double rw = std::min(std::abs(w * ScaleX()) / 2, rect.width() / 2);
    const double rh = std::min(std::abs(h * ScaleY()) / 2, rect.height() / 2);
    QPainterPath path;
    path.addRoundedRect(rect, rw, rh, Qt::AbsoluteSize);
    AddOrDraw(path, true, true);
}

// Text is drawn in a painter space moved to the reference point and turned by the escapement. The
// reference is (x, y), or the current position when bit 1 of the text alignment is set.
void Player::TextOut(double x, double y, const QString& text, const std::vector<double>& dx,
                     uint32_t options, const QRect* rect) {
    if (!Drawing()) return;
    constexpr uint32_t ETO_OPAQUE = 2, ETO_CLIPPED = 4;
    SetupComposition();
    // The rectangle clip and the translation apply to this text only; the restore removes them.
    p_.save();
    // An opaque rectangle is filled even when there is no text.
    if (rect && (options & ETO_OPAQUE)) p_.fillRect(*rect, s_.bkColor);
    if (rect && (options & ETO_CLIPPED)) p_.setClipRect(*rect, Qt::IntersectClip);
    if (text.isEmpty()) {
        p_.restore();
        return;
    }
    const GFont& g = s_.font;
    QFont font(g.face.isEmpty() ? QStringLiteral("Sans Serif") : g.face);
    // 16 pixels is used for the stock font and for a height of 0.
    double pixels = 16;
    // Both signs are scaled by the logical-to-device y scale. A negative height is then the
    // character size Qt expects as its pixel size.
    if (!g.stock && g.height != 0) pixels = std::abs(g.height) * ScaleY();
    // For example, with a 30-pixel cell and a font whose line height is 115 at 100 pixels, the em
    // becomes 30 × 100 / 115, or about 26 pixels.
    if (!g.stock && g.height > 0) {
        // A positive height is the cell (ascent + descent); Qt sizes the em.
        QFont probe(font);
        probe.setPixelSize(100);
        const QFontMetricsF fm(probe);
        if (fm.height() > 0) pixels = pixels * 100 / fm.height();
    }
    // Written as not (pixels >= 1), so NaN also ends the call.
    if (!(pixels >= 1)) {
        p_.restore();
        return;
    }
    font.setPixelSize(int(std::lround(std::min(pixels, kMaxFontPixels))));
    // A weight of 0 becomes 400, and the result is clamped into the 1 to 1000 range passed to
    // QFont.
    font.setWeight(QFont::Weight(std::clamp(g.weight == 0 ? 400 : g.weight, 1, 1000)));
    font.setItalic(g.italic);
    font.setUnderline(g.underline);
    font.setStrikeOut(g.strikeOut);
    p_.setFont(font);
    const QFontMetricsF fm(font);

    const bool updateCp = s_.textAlign & 1;
    const QPointF ref = updateCp ? Map(s_.cur.x(), s_.cur.y()) : Map(x, y);
    const double sx = ScaleX();
    std::vector<double> advance;
    double width = 0;
    // Advances are logical, so they are scaled by ScaleX. advance[i] is the offset of character i
    // and width is the sum. For example, dx {10, 10, 12} at a scale of 0.5 gives offsets 0, 5 and
    // 10 and a width of 16.
    if (!dx.empty()) {
        for (double d : dx) {
            advance.push_back(width);
            width += d * sx;
        }
    } else {
        width = fm.horizontalAdvance(text);
    }
    double left = 0;
    // Horizontal alignment moves the start left by the full width (right) or half of it (centre).
    switch (s_.textAlign & 6) {
        case 2: left = -width; break;      // TA_RIGHT
        case 6: left = -width / 2; break;  // TA_CENTER
        default: break;
    }
    // The baseline's offset from the reference point: the ascent below it for top alignment, 0 for
    // baseline, and the descent above it for bottom.
    double baseline = fm.ascent();                        // TA_TOP
    if ((s_.textAlign & 24) == 24) baseline = 0;          // TA_BASELINE
    else if (s_.textAlign & 8) baseline = -fm.descent();  // TA_BOTTOM
    p_.translate(ref);
    // The escapement is in tenths of a degree counter-clockwise, and Qt turns clockwise in its
    // y-down space, so 900 becomes a rotation of -90.
    if (g.escapement != 0) p_.rotate(-g.escapement / 10.0);
    // The opaque box behind the text is painted only when no rectangle came with the record; with
    // a rectangle, only ETO_OPAQUE fills.
    if (s_.bkMode == 2 && !rect)
        p_.fillRect(QRectF(left, baseline - fm.ascent(), width, fm.ascent() + fm.descent()),
                    s_.bkColor);
    p_.setPen(s_.textColor);
    // With advances, each character is drawn at its own offset, and characters beyond the number
    // of advances are not drawn.
    if (advance.empty()) {
        p_.drawText(QPointF(left, baseline), text);
    } else {
        const qsizetype count = std::min<qsizetype>(text.size(), qsizetype(advance.size()));
        for (qsizetype i = 0; i < count; ++i)
            p_.drawText(QPointF(left + advance[size_t(i)], baseline), QString(text[i]));
    }
    p_.restore();
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The advance is turned back into logical units by dividing by the scale, and right alignment
    // moves the position left. For example, a 16-pixel width at a scale of 0.5 moves it 32 units.
    if (updateCp && sx > 0) s_.cur.rx() += ((s_.textAlign & 6) == 2 ? -width : width) / sx;
}

void Player::FillDeviceRect(const QRect& r, const QBrush& brush, QPainter::CompositionMode mode) {
    p_.setCompositionMode(mode);
    p_.fillRect(r, brush);
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// A bit-block transfer into the logical rectangle (x, y, cx, cy). Without an image the
// operation uses the brush or a fixed colour.
// The part of an image that a source rectangle of any 32-bit values covers.
QRect SourceRect(const QImage& image, int64_t x, int64_t y, int64_t w, int64_t h) {
    // Works in 64 bits, so x + w for values near the 32-bit limits cannot overflow. For example, a
    // 100 × 50 image with x = -10 and w = 30 gives columns 0 to 19.
    const int64_t l = std::max<int64_t>(x, 0), t = std::max<int64_t>(y, 0);
    const int64_t r = std::min<int64_t>(x + w, image.width()),
                  b = std::min<int64_t>(y + h, image.height());
    // No overlap gives a null rectangle, and Blit then draws nothing for operations that need the
    // image.
    if (r <= l || b <= t) return QRect();
    return QRect(int(l), int(t), int(r - l), int(b - t));
}

// Negative extents, or a mapping that flips an axis, reverse the corners and mirror the image. The
// target leaves out the right and bottom edge, so corners (0, 0) and (10, 5) give a 10 × 5
// rectangle.
void Player::Blit(double x, double y, double cx, double cy, const QImage* image, QRect source,
                  uint32_t rop) {
    QPoint a = Dev(x, y), b = Dev(x + cx, y + cy);
    const bool mirrorX = b.x() < a.x(), mirrorY = b.y() < a.y();
    const QRect target(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                       QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
    if (target.isEmpty()) return;
    // Operations that use no source are done first, even when an image is present.
    switch (rop) {
        case 0x00000042:
            FillDeviceRect(target, Qt::black, QPainter::CompositionMode_SourceOver);
            return;  // BLACKNESS
        case 0x00FF0062:
            FillDeviceRect(target, Qt::white, QPainter::CompositionMode_SourceOver);
            return;               // WHITENESS
        case 0x00AA0029: return;  // NOP
        case 0x00550009:
            FillDeviceRect(target, Qt::white, QPainter::RasterOp_SourceXorDestination);
            return;  // DSTINVERT
        case 0x00F00021:
            FillDeviceRect(target, MakeBrush(), QPainter::CompositionMode_SourceOver);
            return;  // PATCOPY
        case 0x005A0049:
            FillDeviceRect(target, MakeBrush(), QPainter::RasterOp_SourceXorDestination);
            return;  // PATINVERT
        default: break;
    }
    // Source operations need both an image and a source rectangle that overlaps it.
    if (!image || image->isNull() || source.isEmpty()) return;
    // Only the source part is copied before any mirroring, so the rest of the image is not
    // touched.
    QImage part = image->copy(source);
    if (mirrorX || mirrorY) part = part.mirrored(mirrorX, mirrorY);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // SRCCOPY and any code not listed draw the source with ordinary SourceOver composition.
    switch (rop) {
        case 0x00EE0086: mode = QPainter::RasterOp_SourceOrDestination; break;   // SRCPAINT
        case 0x008800C6: mode = QPainter::RasterOp_SourceAndDestination; break;  // SRCAND
        case 0x00660046: mode = QPainter::RasterOp_SourceXorDestination; break;  // SRCINVERT
        case 0x00330008: mode = QPainter::RasterOp_NotSource; break;             // NOTSRCCOPY
        default: break;  // SRCCOPY and the rest
    }
    p_.setCompositionMode(mode);
    // drawImage stretches the source part over the whole target.
    p_.drawImage(QRectF(target.x(), target.y(), target.width(), target.height()), part);
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---------------------------------------------------------------------------------------
// Clipping and the state stack.

void Player::ApplyClip() {
    // The records' clip is always intersected with base_, so it can only narrow the caller's clip.
    // With neither clip, clipping is turned off.
    if (s_.clip) {
        QRegion r = *s_.clip;
        if (base_) r &= *base_;
        p_.setClipRegion(r);
    } else if (base_) {
        p_.setClipRegion(*base_);
    } else {
        p_.setClipping(false);
    }
}

void Player::CombineClip(const QRegion& region, int mode) {
    // A square of ±kLimit stands for 'no clip' when combining. OR, XOR and DIFF then work even
    // before any clip exists; for example, DIFF with no clip gives everything outside the region.
    static const QRegion everything(
        QRect(QPoint(-int(kLimit), -int(kLimit)), QPoint(int(kLimit), int(kLimit))));
    const QRegion current = s_.clip ? *s_.clip : everything;
    switch (mode) {
        case 1: s_.clip = current & region; break;  // RGN_AND
        case 2: s_.clip = current | region; break;  // RGN_OR
        case 3: s_.clip = current ^ region; break;  // RGN_XOR
        case 4: s_.clip = current - region; break;  // RGN_DIFF
        case 5: s_.clip = region; break;            // RGN_COPY
        // An unknown mode leaves the clip unchanged and does not touch the painter.
        default: return;
    }
    ApplyClip();
}

// The rectangle leaves out its right and bottom edge, like ShapeRect. Exclusion uses the
// difference mode and intersection uses AND.
void Player::IntersectClip(double l, double t, double r, double b, bool exclude) {
    const QPoint a = Dev(l, t), c = Dev(r, b);
    const QRect rect(QPoint(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
                     QPoint(std::max(a.x(), c.x()) - 1, std::max(a.y(), c.y()) - 1));
    CombineClip(QRegion(rect), exclude ? 4 : 1);
}

// Pushes beyond kMaxSavedStates are dropped without notice.
void Player::Save() {
    if (saved_.size() < kMaxSavedStates) saved_.push_back(s_);
}

// Negative: that many states back; positive: the state with that number (1 = first saved).
void Player::Restore(int which) {
    // With three saved states, -1 keeps two, restores saved_[2] and drops it, while 1 restores
    // saved_[0] and empties the stack. Out-of-range values change nothing, and the 64-bit negation
    // keeps INT_MIN from overflowing.
    size_t keep;
    if (which < 0) {
        const size_t back = size_t(-int64_t(which));
        if (back > saved_.size()) return;
        keep = saved_.size() - back;
    } else {
        if (which == 0 || size_t(which) > saved_.size()) return;
        keep = size_t(which) - 1;
    }
    // The restored state carries its own clip, so ApplyClip must pass it on to the painter.
    s_ = saved_[keep];
    saved_.resize(keep);
    ApplyClip();
}

// The index arrives with its stock bit removed. 0 to 4 and 18 set solid brushes, 5 the null brush,
// 6 to 8 and 19 pens, and the listed font indices reset the default stock font; any other index
// changes nothing.
void Player::SelectStock(uint32_t index) {
    switch (index) {
        case 0:
        // Brace order follows the members: style, colour, hatch, pattern.
        case 18: s_.brush = GBrush{BS_SOLID, Qt::white, 0, {}}; break;
        case 1: s_.brush = GBrush{BS_SOLID, QColor(0xc0, 0xc0, 0xc0), 0, {}}; break;
        case 2: s_.brush = GBrush{BS_SOLID, QColor(0x80, 0x80, 0x80), 0, {}}; break;
        case 3: s_.brush = GBrush{BS_SOLID, QColor(0x40, 0x40, 0x40), 0, {}}; break;
        case 4: s_.brush = GBrush{BS_SOLID, Qt::black, 0, {}}; break;
        case 5: s_.brush = GBrush{BS_NULL, Qt::white, 0, {}}; break;
        case 6: s_.pen = GPen{PS_SOLID, 0, true, Qt::white}; break;
        case 7:
        case 19: s_.pen = GPen{PS_SOLID, 0, true, Qt::black}; break;
        case 8: s_.pen = GPen{PS_NULL, 0, true, Qt::black}; break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        case 17: s_.font = GFont{}; break;
        default: break;
    }
}

// The object is copied into the state, so deleting its slot later leaves the current pen, brush or
// font in use. None and Other change nothing.
void Player::Select(const GObject& o) {
    switch (o.kind) {
        case GObject::Pen: s_.pen = o.pen; break;
        case GObject::Brush: s_.brush = o.brush; break;
        case GObject::Font: s_.font = o.font; break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------
// Shared readers.

std::vector<QPointF> ReadPoints(const Rec& r, size_t off, size_t count, bool small) {
    // small reads 16-bit pairs (4 bytes per point) and otherwise 32-bit pairs (8 bytes); the
    // caller must have checked that count points fit.
    std::vector<QPointF> pts;
    pts.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (small) pts.emplace_back(r.I16(off + 4 * i), r.I16(off + 4 * i + 2));
        else pts.emplace_back(r.I32(off + 8 * i), r.I32(off + 8 * i + 4));
    }
    return pts;
}

// Offsets are relative to the start of the record, and both the header range and the bits range
// are checked before parsing.
bool ReadDib(const Rec& r, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits,
             bool paletteIndices, QImage& out, TDibHeader& header) {
    if (!r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return false;
    if (!ParseDibHeader(r.Span(offBmi, cbBmi), header, paletteIndices)) return false;
    return DecodeDib(header, r.Span(offBits, cbBits), header.height, false, out);
}

// The low nibble of style is the dash style, 0x0f00 the end cap and 0xf000 the join. For example,
// 0x1200 gives a solid pen with flat caps and bevel joins. Dash values above PS_INSIDEFRAME become
// solid.
GPen PenFrom(uint32_t style, double width, uint32_t color, bool geometric) {
    GPen pen;
    pen.style = int(style & 0x0f);
    if (pen.style > PS_INSIDEFRAME) pen.style = PS_SOLID;
    pen.width = std::abs(width);
    // Cosmetic for a width of 0, or for a non-geometric pen at most one unit wide.
    pen.cosmetic = width == 0 || (!geometric && width <= 1);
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

// Used for 8-bit strings in text records and for Windows font face names.
QString Text8(std::string_view bytes, int charset) {
    // Russian and default character sets are code page 1251 on the platform these files
    // come from; others are read as Latin-1.
    if (charset == 204 || charset == 1) return ToUnicode(bytes);
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

// ---------------------------------------------------------------------------------------
// Enhanced metafiles.

enum EmfType : uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER,
    EMR_POLYGON,
    EMR_POLYLINE,
    EMR_POLYBEZIERTO,
    EMR_POLYLINETO,
    EMR_POLYPOLYLINE,
    EMR_POLYPOLYGON,
    EMR_SETWINDOWEXTEX,
    EMR_SETWINDOWORGEX,
    EMR_SETVIEWPORTEXTEX,
    EMR_SETVIEWPORTORGEX,
    EMR_SETBRUSHORGEX,
    EMR_EOF,
    EMR_SETPIXELV,
    EMR_SETMAPPERFLAGS,
    EMR_SETMAPMODE,
    EMR_SETBKMODE,
    EMR_SETPOLYFILLMODE,
    EMR_SETROP2,
    EMR_SETSTRETCHBLTMODE,
    EMR_SETTEXTALIGN,
    EMR_SETCOLORADJUSTMENT,
    EMR_SETTEXTCOLOR,
    EMR_SETBKCOLOR,
    EMR_OFFSETCLIPRGN,
    EMR_MOVETOEX,
    EMR_SETMETARGN,
    EMR_EXCLUDECLIPRECT,
    EMR_INTERSECTCLIPRECT,
    EMR_SCALEVIEWPORTEXTEX,
    EMR_SCALEWINDOWEXTEX,
    EMR_SAVEDC,
    EMR_RESTOREDC,
    EMR_SETWORLDTRANSFORM,
    EMR_MODIFYWORLDTRANSFORM,
    EMR_SELECTOBJECT,
    EMR_CREATEPEN,
    EMR_CREATEBRUSHINDIRECT,
    EMR_DELETEOBJECT,
    EMR_ANGLEARC,
    EMR_ELLIPSE,
    EMR_RECTANGLE,
    EMR_ROUNDRECT,
    EMR_ARC,
    EMR_CHORD,
    EMR_PIE,
    EMR_SELECTPALETTE,
    EMR_CREATEPALETTE,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_SETARCDIRECTION = 57,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH,
    EMR_CLOSEFIGURE,
    EMR_FILLPATH,
    EMR_STROKEANDFILLPATH,
    EMR_STROKEPATH,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16,
    EMR_POLYLINE16,
    EMR_POLYBEZIERTO16,
    EMR_POLYLINETO16,
    EMR_POLYPOLYLINE16,
    EMR_POLYPOLYGON16,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
};

// Reads the frame, the reference device size in pixels and in millimetres, and, when the header is
// long enough, a micrometre size at offset 100 that takes over from the millimetres.
void Player::PlayEmf(std::string_view data, const QRectF& dest) {
    const Rec h{data.data(), data.size()};
    if (!h.Has(0, 88)) return;
    const int32_t fl = h.I32(24), ft = h.I32(28), fr = h.I32(32), fb = h.I32(36);
    const int32_t devX = h.I32(72), devY = h.I32(76);
    // Millimetres × 1000 gives micrometres.
    double umX = double(h.I32(80)) * 1000, umY = double(h.I32(84)) * 1000;
    const uint32_t headerSize = h.U32(4);
    if (headerSize >= 108 && h.Has(100, 8) && h.I32(100) > 0 && h.I32(104) > 0)
        umX = h.I32(100), umY = h.I32(104);
    if (devX <= 0 || devY <= 0 || umX <= 0 || umY <= 0) return;
    const double fw = double(fr) - fl, fh = double(fb) - ft;
    if (fw <= 0 || fh <= 0) return;
    // For example, 508 mm over 1920 pixels gives 508000 / 1920, about 264.6 µm per device pixel.
    umPerPxX_ = umX / devX;
    umPerPxY_ = umY / devY;
    // device pixel -> hundredths of a millimetre -> the frame spread over dest
    const double kx = dest.width() / fw, ky = dest.height() / fh;
    devAx_ = umPerPxX_ / 10 * kx;
    devBx_ = dest.left() - fl * kx;
    devAy_ = umPerPxY_ / 10 * ky;
    devBy_ = dest.top() - ft * ky;
    // The handle count at offset 56 sizes the object table, and every slot starts empty.
    objects_.assign(h.U16(56), GObject{});

    size_t pos = 0;
    // Starts at 0, so the header record itself goes through EmfRecord, which accepts it. A size
    // under 8, not a multiple of 4, or past the data ends playback.
    while (data.size() - pos >= 8) {
        const Rec head{data.data() + pos, data.size() - pos};
        const uint32_t type = head.U32(0), size = head.U32(4);
        if (size < 8 || size % 4 != 0 || size > data.size() - pos) break;
        if (type == EMR_EOF) break;
        if (!EmfRecord(type, Rec{data.data() + pos, size})) break;
        pos += size;
    }
}

// Unknown records, and records whose object index falls outside the table, are skipped without
// stopping playback.
bool Player::EmfRecord(uint32_t type, const Rec& r) {
    switch (type) {
        case EMR_HEADER: return true;
        case EMR_POLYBEZIER:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
        case EMR_POLYBEZIER16:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16: {
            // bounds (16), count, points
            if (!r.Has(24, 4)) return false;
            const bool small = type >= EMR_POLYBEZIER16;
            const size_t count = r.U32(24), each = small ? 4 : 8;
            // Dividing rather than multiplying, so a huge count cannot overflow; r.n is at least
            // 28 because Has passed.
            if ((r.n - 28) / each < count) return false;
            const std::vector<QPointF> pts = ReadPoints(r, 28, count, small);
            // The 16-bit types keep the order of their 32-bit counterparts, so EMR_POLYBEZIER16
            // (85) maps to EMR_POLYBEZIER (2) and EMR_POLYLINETO16 (89) to EMR_POLYLINETO (6).
            const uint32_t kind = small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type;
            switch (kind) {
                case EMR_POLYBEZIER: Bezier(pts, false); break;
                case EMR_POLYGON: Polyline(pts, true, false); break;
                case EMR_POLYLINE: Polyline(pts, false, false); break;
                case EMR_POLYBEZIERTO: Bezier(pts, true); break;
                // Only EMR_POLYLINETO is left here: a line from the current position.
                default: Polyline(pts, false, true); break;
            }
            return true;
        }
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16: {
            // bounds (16), number of polygons, total points, counts, points
            if (!r.Has(24, 8)) return false;
            const bool small = type >= EMR_POLYPOLYLINE16;
            const bool closed = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
            const size_t polys = r.U32(24), total = r.U32(28), each = small ? 4 : 8;
            // Each polygon has a 4-byte count after the fixed fields, and the points follow the
            // counts.
            if ((r.n - 32) / 4 < polys) return false;
            const size_t pointsAt = 32 + 4 * polys;
            if ((r.n - pointsAt) / each < total) return false;
            const std::vector<QPointF> pts = ReadPoints(r, pointsAt, total, small);
            QPainterPath path;
            size_t used = 0;
            for (size_t i = 0; i < polys; ++i) {
                const size_t c = r.U32(32 + 4 * i);
                // The counts must add up to no more than total, or the record fails; leftover
                // points are ignored.
                if (c > total - used) return false;
                if (c == 0) continue;
                path.moveTo(Dev(pts[used].x(), pts[used].y()));
                for (size_t k = 1; k < c; ++k)
                    path.lineTo(Dev(pts[used + k].x(), pts[used + k].y()));
                if (closed) path.closeSubpath();
                used += c;
            }
            // All polygons go into one path, so the fill rule decides how they overlap, and one
            // polygon can cut a hole in another.
            AddOrDraw(path, closed, true);
            return true;
        }
        case EMR_SETWINDOWEXTEX:
        case EMR_SETVIEWPORTEXTEX: {
            if (!r.Has(8, 8)) return false;
            const double x = r.I32(8), y = r.I32(12);
            if (x == 0 || y == 0) return true;  // refused by the platform too
            // The extents are stored only in the isotropic and anisotropic modes; in the other
            // modes the record has no effect.
            if (s_.mapMode == MM_ISOTROPIC || s_.mapMode == MM_ANISOTROPIC)
                (type == EMR_SETWINDOWEXTEX ? s_.winExt : s_.vpExt) = QPointF(x, y);
            return true;
        }
        case EMR_SETWINDOWORGEX:
        case EMR_SETVIEWPORTORGEX:
        case EMR_MOVETOEX:
        case EMR_LINETO: {
            if (!r.Has(8, 8)) return false;
            const QPointF pt(r.I32(8), r.I32(12));
            if (type == EMR_SETWINDOWORGEX) s_.winOrg = pt;
            else if (type == EMR_SETVIEWPORTORGEX) s_.vpOrg = pt;
            else if (type == EMR_MOVETOEX) {
                s_.cur = pt;
                // Inside a bracket, a move starts a new figure in path_.
                if (inPath_) path_.moveTo(Dev(pt.x(), pt.y()));
            } else {
                // A single-point polyline from the current position, which also moves the current
                // position and, inside a bracket, extends the open figure.
                Polyline({pt}, false, true);
            }
            return true;
        }
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX: {
            if (!r.Has(8, 16)) return false;
            const double xn = r.I32(8), xd = r.I32(12), yn = r.I32(16), yd = r.I32(20);
            if (xn == 0 || xd == 0 || yn == 0 || yd == 0) return true;
            if (s_.mapMode != MM_ISOTROPIC && s_.mapMode != MM_ANISOTROPIC) return true;
            QPointF& ext = type == EMR_SCALEWINDOWEXTEX ? s_.winExt : s_.vpExt;
            // For example, winExt (1000, 500) scaled by 1/2 in x and 1/1 in y becomes (500, 500).
            ext = QPointF(ext.x() * xn / xd, ext.y() * yn / yd);
            return true;
        }
        case EMR_SETMAPMODE: {
            if (!r.Has(8, 4)) return false;
            const uint32_t mode = r.U32(8);
            if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return true;
            // For example, leaving MM_LOMETRIC with 250 µm per pixel stores (0.4, -0.4) as the
            // viewport extent over a window of (1, 1). Drawing then continues at the same scale
            // until the extents are set again.
            if ((mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) && s_.mapMode != MM_ISOTROPIC &&
                s_.mapMode != MM_ANISOTROPIC) {
                // Keep the scale the previous mode had, as extents.
                s_.vpExt = PageScale();
                s_.winExt = QPointF(1, 1);
            }
            s_.mapMode = int(mode);
            return true;
        }
        case EMR_SETBKMODE:
        case EMR_SETPOLYFILLMODE:
        case EMR_SETROP2:
        case EMR_SETTEXTALIGN:
        case EMR_SETTEXTCOLOR:
        case EMR_SETBKCOLOR:
        case EMR_SETARCDIRECTION: {
            if (!r.Has(8, 4)) return false;
            const uint32_t v = r.U32(8);
            switch (type) {
                case EMR_SETBKMODE: s_.bkMode = int(v); break;
                case EMR_SETPOLYFILLMODE: s_.polyFill = int(v); break;
                case EMR_SETROP2: s_.rop2 = int(v); break;
                case EMR_SETTEXTALIGN: s_.textAlign = int(v); break;
                case EMR_SETTEXTCOLOR: s_.textColor = ColorRef(v); break;
                case EMR_SETBKCOLOR: s_.bkColor = ColorRef(v); break;
                // Only the value 2 makes arcs clockwise; any other value makes them
                // counter-clockwise.
                default: s_.clockwise = v == 2; break;
            }
            return true;
        }
        case EMR_SETPIXELV: {
            if (!r.Has(8, 12)) return false;
            // Fills one painter pixel at the mapped point with the record's colour.
            if (Drawing())
                p_.fillRect(QRect(Dev(r.I32(8), r.I32(12)), QSize(1, 1)), ColorRef(r.U32(16)));
            return true;
        }
        case EMR_EXCLUDECLIPRECT:
        case EMR_INTERSECTCLIPRECT: {
            if (!r.Has(8, 16)) return false;
            IntersectClip(r.I32(8), r.I32(12), r.I32(16), r.I32(20), type == EMR_EXCLUDECLIPRECT);
            return true;
        }
        case EMR_EXTSELECTCLIPRGN: {
            // cbRgnData, mode, region data (header of 32 bytes, then rectangles in device units)
            if (!r.Has(8, 8)) return false;
            // cb is the size of the region data. Its 32-byte header holds the rectangle count at
            // record offset 24, and the rectangles start at 48.
            const size_t cb = r.U32(8);
            const int mode = int(r.U32(12));
            if (!r.Has(16, cb)) return false;
            // Empty region data removes the clip with the copy mode and changes nothing with any
            // other mode.
            if (cb == 0) {
                if (mode == 5) {
                    s_.clip.reset();
                    ApplyClip();
                }
                return true;
            }
            if (cb < 32) return false;
            const size_t count = r.U32(24);
            if ((cb - 32) / 16 < count) return false;
            // Joined pairwise: one rectangle at a time would cost the square of their number.
            std::vector<QRegion> parts;
            parts.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                const size_t o = 48 + 16 * i;
                // The rectangles are in reference-device units, so only DeviceToPainter applies,
                // with no world transform or window.
                const QPoint a = Round(DeviceToPainter(r.I32(o), r.I32(o + 4)));
                const QPoint b = Round(DeviceToPainter(r.I32(o + 8), r.I32(o + 12)));
                parts.emplace_back(
                    QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                          QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1)));
            }
            // Each round unions neighbours, so 5 parts become 3, then 2, then 1.
            while (parts.size() > 1) {
                for (size_t i = 0; i + 1 < parts.size(); i += 2)
                    parts[i / 2] = parts[i] | parts[i + 1];
                // With an odd count, the last part is carried into the next round unchanged.
                if (parts.size() % 2) parts[parts.size() / 2] = parts.back();
                parts.resize((parts.size() + 1) / 2);
            }
            CombineClip(parts.empty() ? QRegion() : parts[0], mode);
            return true;
        }
        case EMR_SAVEDC: Save(); return true;
        case EMR_RESTOREDC:
            if (!r.Has(8, 4)) return false;
            Restore(r.I32(8));
            return true;
        case EMR_SETWORLDTRANSFORM:
        case EMR_MODIFYWORLDTRANSFORM: {
            if (!r.Has(8, 24)) return false;
            float f[6];
            for (int i = 0; i < 6; ++i) {
                f[i] = r.F32(8 + 4 * size_t(i));
                // A non-finite or huge element makes the whole record leave the transform
                // unchanged.
                if (!std::isfinite(f[i]) || std::abs(f[i]) > 1e9f) return true;
            }
            // The six floats come in the same order as QTransform's m11, m12, m21, m22, dx, dy.
            const QTransform x(f[0], f[1], f[2], f[3], f[4], f[5]);
            if (type == EMR_SETWORLDTRANSFORM) {
                s_.world = x;
                return true;
            }
            if (!r.Has(32, 4)) return false;
            // 1 resets to identity, 2 applies x before the current transform, 3 after it, and 4
            // replaces it, following QTransform's row-vector order.
            switch (r.U32(32)) {
                case 1: s_.world = QTransform(); break;
                case 2: s_.world = x * s_.world; break;
                case 3: s_.world = s_.world * x; break;
                case 4: s_.world = x; break;
                default: break;
            }
            return true;
        }
        case EMR_SELECTOBJECT: {
            if (!r.Has(8, 4)) return false;
            const uint32_t index = r.U32(8);
            // With the top bit set, the index names a stock object instead of a table slot.
            if (index & 0x80000000u) SelectStock(index & 0x7fffffffu);
            else if (index < objects_.size()) Select(objects_[index]);
            return true;
        }
        case EMR_DELETEOBJECT: {
            if (!r.Has(8, 4)) return false;
            const uint32_t index = r.U32(8);
            // Emptying the slot leaves any copy already selected into the state in use.
            if (index < objects_.size()) objects_[index] = GObject{};
            return true;
        }
        case EMR_CREATEPEN: {
            // index, style, width (x, y), colour
            if (!r.Has(8, 20)) return false;
            const uint32_t index = r.U32(8);
            if (index >= objects_.size()) return true;
            GObject o;
            o.kind = GObject::Pen;
            // The width is the x member of the width pair at 16; the y member at 20 is not read,
            // and the colour is at 24.
            o.pen = PenFrom(r.U32(12), r.I32(16), r.U32(24), false);
            objects_[index] = o;
            return true;
        }
        case EMR_EXTCREATEPEN: {
            // index, offBmi, cbBmi, offBits, cbBits, style, width, brush style, colour, hatch, ...
            if (!r.Has(8, 40)) return false;
            const uint32_t index = r.U32(8);
            if (index >= objects_.size()) return true;
            GObject o;
            o.kind = GObject::Pen;
            const uint32_t style = r.U32(28);
            // The geometric bit is 0x00010000. The width is at 32, the brush style at 36 and the
            // colour at 40, and a null brush style makes the pen draw nothing.
            o.pen = PenFrom(style, r.U32(32), r.U32(40), (style & 0x00010000u) != 0);
            if (r.U32(36) == BS_NULL) o.pen.style = PS_NULL;
            objects_[index] = o;
            return true;
        }
        case EMR_CREATEBRUSHINDIRECT: {
            // index, style, colour, hatch
            if (!r.Has(8, 16)) return false;
            const uint32_t index = r.U32(8);
            if (index >= objects_.size()) return true;
            GObject o;
            o.kind = GObject::Brush;
            o.brush.style = int(r.U32(12));
            o.brush.color = ColorRef(r.U32(16));
            o.brush.hatch = int(r.U32(20));
            // Only the null and hatched styles are kept; every other style, patterns included,
            // becomes a solid colour.
            if (o.brush.style != BS_NULL && o.brush.style != BS_HATCHED) o.brush.style = BS_SOLID;
            objects_[index] = o;
            return true;
        }
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT: {
            // index, usage, offBmi, cbBmi, offBits, cbBits
            if (!r.Has(8, 24)) return false;
            const uint32_t index = r.U32(8);
            if (index >= objects_.size()) return true;
            GObject o;
            o.kind = GObject::Brush;
            o.brush.style = BS_DIBPATTERNPT;
            TDibHeader dib;
            QImage image;
            // A usage of 1 means the colour table holds palette indices.
            if (ReadDib(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28), r.U32(12) == 1, image,
                        dib)) {
                // Pixels that match colour-table entry 0 take the text colour, and all others the
                // background colour, both as set when the brush is created.
                if (type == EMR_CREATEMONOBRUSH && dib.bitCount == 1) {
                    // A monochrome pattern takes the text and background colours.
                    for (int y = 0; y < image.height(); ++y) {
                        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                        for (int x = 0; x < image.width(); ++x)
                            row[x] = (row[x] & 0xffffff) == (dib.colours[0] & 0xffffff)
                                         ? s_.textColor.rgb()
                                         : s_.bkColor.rgb();
                    }
                }
                o.brush.pattern = image;
            } else {
                // A bitmap that fails to decode leaves a solid black brush.
                o.brush.style = BS_SOLID;
                o.brush.color = Qt::black;
            }
            objects_[index] = o;
            return true;
        }
        case EMR_EXTCREATEFONTINDIRECTW: {
            // index, then the logical font: height, width, escapement, orientation, weight (4
            // each), italic, underline, strike-out, charset, 4 more bytes, face name (32 UTF-16
            // units)
            if (!r.Has(8, 4 + 28)) return false;
            const uint32_t index = r.U32(8);
            if (index >= objects_.size()) return true;
            GObject o;
            o.kind = GObject::Font;
            GFont& f = o.font;
            f.stock = false;
            f.height = r.I32(12);
            f.escapement = r.I32(20);
            f.weight = r.I32(28);
            // The italic, underline, strike-out and charset bytes sit at 32 to 35.
            f.italic = r.p[32] != 0;
            f.underline = r.p[33] != 0;
            f.strikeOut = r.p[34] != 0;
            f.charset = uint8_t(r.p[35]);
            const size_t faceAt = 40;
            // The face name is read from offset 40, up to 32 UTF-16 units or the end of the
            // record, stopping at the first null.
            const size_t units = r.Has(faceAt, 0) ? std::min<size_t>(32, (r.n - faceAt) / 2) : 0;
            for (size_t i = 0; i < units; ++i) {
                const char16_t c = r.U16(faceAt + 2 * i);
                if (c == 0) break;
                f.face += QChar(c);
            }
            objects_[index] = o;
            return true;
        }
        case EMR_SELECTPALETTE:
        case EMR_CREATEPALETTE: {
            if (!r.Has(8, 4)) return false;
            const uint32_t index = r.U32(8);
            // A palette takes its slot as Other, so a later selection of that index changes
            // nothing; palette selection records are ignored.
            if (type == EMR_CREATEPALETTE && index < objects_.size())
                objects_[index].kind = GObject::Other;
            return true;
        }
        case EMR_ELLIPSE:
        case EMR_RECTANGLE: {
            if (!r.Has(8, 16)) return false;
            const QRectF rect = ShapeRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
            // Equal corners give -1 and draw nothing; corners one pixel apart give 0 and still
            // draw.
            if (rect.width() < 0 || rect.height() < 0) return true;
            QPainterPath path;
            if (type == EMR_ELLIPSE) path.addEllipse(rect);
            else path.addRect(rect);
            AddOrDraw(path, true, true);
            return true;
        }
        case EMR_ROUNDRECT: {
            if (!r.Has(8, 24)) return false;
            RoundRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20), r.I32(24), r.I32(28));
            return true;
        }
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
        case EMR_ARCTO: {
            if (!r.Has(8, 32)) return false;
            // 0 arc, 1 chord, 2 pie; arc-to is passed to ArcShape as 3.
            const int kind = type == EMR_CHORD ? 1 : type == EMR_PIE ? 2 : 0;
            ArcShape(type == EMR_ARCTO ? 3 : kind, r.I32(8), r.I32(12), r.I32(16), r.I32(20),
                     r.I32(24), r.I32(28), r.I32(32), r.I32(36));
            // The current position moves to the end point's logical coordinates as given in the
            // record.
            if (type == EMR_ARCTO) s_.cur = QPointF(r.I32(32), r.I32(36));
            return true;
        }
        case EMR_BEGINPATH:
            // Starting a bracket drops any earlier path, finished or not.
            inPath_ = true;
            pathDone_ = false;
            path_ = QPainterPath();
            return true;
        case EMR_ENDPATH:
            inPath_ = false;
            pathDone_ = true;
            return true;
        case EMR_ABORTPATH:
            inPath_ = false;
            pathDone_ = false;
            path_ = QPainterPath();
            return true;
        case EMR_CLOSEFIGURE:
            if (inPath_) path_.closeSubpath();
            return true;
        case EMR_FILLPATH:
        case EMR_STROKEANDFILLPATH:
        case EMR_STROKEPATH: {
            // Ignored unless an end-path record has finished a path; once drawn, the path is used
            // up.
            if (inPath_ || !pathDone_) return true;
            DrawShape(path_, type != EMR_STROKEPATH, type != EMR_FILLPATH);
            path_ = QPainterPath();
            pathDone_ = false;
            return true;
        }
        case EMR_SELECTCLIPPATH: {
            if (!r.Has(8, 4)) return false;
            // The clip mode is at offset 8. The path, already in painter coordinates, is flattened
            // to one integer polygon under the current fill rule.
            if (inPath_ || !pathDone_) return true;
            QPainterPath path = path_;
            path.setFillRule(s_.polyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
            CombineClip(QRegion(path.toFillPolygon().toPolygon(), path.fillRule()), int(r.U32(8)));
            path_ = QPainterPath();
            pathDone_ = false;
            return true;
        }
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW: {
            // bounds, graphics mode, x scale, y scale, then the text: reference point, number of
            // characters, offset of the string, options, rectangle, offset of the advances
            if (!r.Has(8, 68)) return false;
            // All offsets are from the start of the record: the reference point at 36, the count
            // at 44, the string offset at 48, the options at 52, the rectangle at 56 and the
            // advances offset at 72.
            const double x = r.I32(36), y = r.I32(40);
            const size_t count = r.U32(44), offString = r.U32(48);
            const uint32_t options = r.U32(52);
            const size_t offDx = r.U32(72);
            const bool wide = type == EMR_EXTTEXTOUTW;
            // count > r.n is tested first, so count × 2 cannot overflow.
            if (count > r.n || !r.Has(offString, count * (wide ? 2 : 1))) return false;
            QString text;
            if (wide) {
                std::u16string units(count, u'\0');
                for (size_t i = 0; i < count; ++i) units[i] = r.U16(offString + 2 * i);
                text = QString::fromStdU16String(units);
            } else {
                text = Text8(r.Span(offString, count), s_.font.charset);
            }
            std::vector<double> dx;
            // With ETO_PDY, each advance is an x and y pair, and only the x member is read.
            const size_t step = (options & 0x2000) ? 8 : 4;  // ETO_PDY: x and y advances
            // Advances are optional; an offset of 0, or one whose range does not fit, gives
            // default spacing.
            if (offDx != 0 && count > 0 && r.Has(offDx, count * step)) {
                for (size_t i = 0; i < count; ++i) dx.push_back(r.I32(offDx + step * i));
            }
            QRect rect;
            // The opaque (2) and clipped (4) options use the rectangle at 56 to 71, mapped like a
            // shape rectangle without its right and bottom edge.
            const bool hasRect = (options & 6) != 0;
            if (hasRect) {
                const QPoint a = Dev(r.I32(56), r.I32(60)), b = Dev(r.I32(64), r.I32(68));
                rect = QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                             QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
            }
            TextOut(x, y, text, dx, options, hasRect ? &rect : nullptr);
            return true;
        }
        case EMR_BITBLT:
        case EMR_STRETCHBLT: {
            // bounds, x, y, cx, cy, rop, xSrc, ySrc, source transform (24), source background,
            // usage, offBmi, cbBmi, offBits, cbBits [, cxSrc, cySrc]
            const bool stretch = type == EMR_STRETCHBLT;
            // A stretch record carries a source width and height at 100 and 104, so it needs 8
            // more bytes.
            if (!r.Has(8, stretch ? 100 : 92)) return false;
            const int32_t x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
            const uint32_t rop = r.U32(40);
            const int32_t xs = r.I32(44), ys = r.I32(48);
            const uint32_t usage = r.U32(80), offBmi = r.U32(84), cbBmi = r.U32(88),
                           offBits = r.U32(92), cbBits = r.U32(96);
            // With no bitmap, only the operations that use the brush or a fixed colour can draw.
            if (cbBmi == 0) {
                Blit(x, y, cx, cy, nullptr, QRect(), rop);
                return true;
            }
            QImage image;
            TDibHeader dib;
            // A bitmap that fails to decode skips this record, and playback goes on.
            if (!ReadDib(r, offBmi, cbBmi, offBits, cbBits, usage == 1, image, dib)) return true;
            // BITBLT copies a source of the same size as its destination.
            int32_t cxs = cx, cys = cy;
            if (stretch) {
                if (!r.Has(100, 8)) return false;
                cxs = r.I32(100), cys = r.I32(104);
            }
            Blit(x, y, cx, cy, &image, SourceRect(image, xs, ys, cxs, cys), rop);
            return true;
        }
        case EMR_STRETCHDIBITS: {
            // bounds, x, y, xSrc, ySrc, cxSrc, cySrc, offBmi, cbBmi, offBits, cbBits, usage, rop,
            // cx, cy
            if (!r.Has(8, 72)) return false;
            const int32_t x = r.I32(24), y = r.I32(28), xs = r.I32(32), ys = r.I32(36),
                          cxs = r.I32(40), cys = r.I32(44);
            const uint32_t offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56),
                           cbBits = r.U32(60), usage = r.U32(64), rop = r.U32(68);
            const int32_t cx = r.I32(72), cy = r.I32(76);
            QImage image;
            TDibHeader dib;
            if (!ReadDib(r, offBmi, cbBmi, offBits, cbBits, usage == 1, image, dib)) {
                Blit(x, y, cx, cy, nullptr, QRect(), rop);
                return true;
            }
            // The source rectangle of a bottom-up bitmap counts its rows from the bottom.
            const int64_t top = dib.topDown ? ys : int64_t(image.height()) - ys - cys;
            Blit(x, y, cx, cy, &image, SourceRect(image, xs, top, cxs, cys), rop);
            return true;
        }
        default: return true;  // comments, palettes and records we do not draw
    }
}

// ---------------------------------------------------------------------------------------
// Windows metafiles. Parameters are 16-bit words, most of them in reverse order.

enum WmfFunction : uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_RESTOREDC = 0x0127,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHDIB = 0x0F43,
};

// Always returns true, so a full table never stops playback.
bool Player::WmfCreate(const GObject& o) {
    // A new object takes the lowest free slot; with none free it is lost, as on the platform.
    for (GObject& slot : objects_)
        if (slot.kind == GObject::None) {
            slot = o;
            return true;
        }
    return true;
}

void Player::PlayWmf(std::string_view data, const QRect& window, const QRectF& dest) {
    const Rec h{data.data(), data.size()};
    // The standard header's second word must be 9, as the loader also checks.
    if (!h.Has(0, 18) || h.U16(2) != 9) return;
    // The object count at byte 10 of the standard header sizes the table.
    objects_.assign(h.U16(10), GObject{});
    // The records' window is spread over dest; their own viewport and mapping mode are not
    // used, as when the file is converted with an anisotropic mapping of a given extent.
    s_.mapMode = MM_ANISOTROPIC;
    s_.winOrg = window.topLeft();
    // A zero-sized window side becomes 1, so PageScale never divides by zero.
    s_.winExt = QPointF(window.width() ? window.width() : 1, window.height() ? window.height() : 1);
    s_.vpOrg = dest.topLeft();
    s_.vpExt = QPointF(dest.width(), dest.height());

    // Records start after the 18-byte standard header. Each gives its size in 16-bit words as a
    // 32-bit value at 0 and its function at 4.
    size_t pos = 18;
    while (data.size() - pos >= 6) {
        const Rec head{data.data() + pos, data.size() - pos};
        // Doubling in 64 bits, so a word count near the 32-bit limit cannot overflow.
        const uint64_t bytes = uint64_t(head.U32(0)) * 2;
        const uint16_t fn = head.U16(4);
        if (bytes < 6 || bytes > data.size() - pos) break;
        if (fn == META_EOF) break;
        if (!WmfRecord(fn, Rec{data.data() + pos, size_t(bytes)})) break;
        pos += size_t(bytes);
    }
}

bool Player::WmfRecord(uint16_t fn, const Rec& r) {
    // Parameter k (0-based) lives at 6 + 2k.
    auto P = [&r](size_t k) { return r.I16(6 + 2 * k); };
    auto need = [&r](size_t words) { return r.Has(6, 2 * words); };
    switch (fn) {
        case META_SAVEDC: Save(); return true;
        case META_RESTOREDC:
            if (!need(1)) return false;
            Restore(P(0));
            return true;
        case META_SETBKMODE:
        case META_SETROP2:
        case META_SETPOLYFILLMODE:
        case META_SETTEXTALIGN:
            if (!need(1)) return false;
            if (fn == META_SETBKMODE) s_.bkMode = P(0);
            else if (fn == META_SETROP2) s_.rop2 = P(0);
            else if (fn == META_SETPOLYFILLMODE) s_.polyFill = P(0);
            else s_.textAlign = r.U16(6);
            return true;
        case META_SETBKCOLOR:
        case META_SETTEXTCOLOR:
            if (!need(2)) return false;
            (fn == META_SETBKCOLOR ? s_.bkColor : s_.textColor) = ColorRef(r.U32(6));
            return true;
        case META_SETWINDOWORG:
        case META_SETWINDOWEXT:
        case META_OFFSETWINDOWORG: {
            if (!need(2)) return false;
            // Stored y then x, so x is P(1).
            const QPointF v(P(1), P(0));
            if (fn == META_SETWINDOWORG) s_.winOrg = v;
            else if (fn == META_OFFSETWINDOWORG) s_.winOrg += v;
            else if (v.x() != 0 && v.y() != 0) s_.winExt = v;
            return true;
        }
        case META_SCALEWINDOWEXT: {
            if (!need(4)) return false;
            // The four values come in reverse order: y denominator, y numerator, x denominator, x
            // numerator.
            const double yd = P(0), yn = P(1), xd = P(2), xn = P(3);
            if (xn == 0 || xd == 0 || yn == 0 || yd == 0) return true;
            s_.winExt = QPointF(s_.winExt.x() * xn / xd, s_.winExt.y() * yn / yd);
            return true;
        }
        case META_SETMAPMODE:
        case META_SETVIEWPORTORG:
        // Ignored, because PlayWmf fixes the mapping from the placeable window to dest.
        case META_SETVIEWPORTEXT: return true;
        case META_MOVETO:
        case META_LINETO: {
            if (!need(2)) return false;
            const QPointF pt(P(1), P(0));
            // Windows metafiles have no path bracket, so a move only sets the current position.
            if (fn == META_MOVETO) s_.cur = pt;
            else Polyline({pt}, false, true);
            return true;
        }
        case META_POLYGON:
        case META_POLYLINE: {
            if (!need(1)) return false;
            const size_t count = r.U16(6);
            // count fits in 16 bits, so count × 4 cannot overflow.
            if (!r.Has(8, count * 4)) return false;
            Polyline(ReadPoints(r, 8, count, true), fn == META_POLYGON, false);
            return true;
        }
        case META_POLYPOLYGON: {
            if (!need(1)) return false;
            const size_t polys = r.U16(6);
            if (!r.Has(8, polys * 2)) return false;
            size_t total = 0;
            // The total of the 16-bit counts is at most 65535 × 65535, which a 64-bit size_t
            // holds.
            for (size_t i = 0; i < polys; ++i) total += r.U16(8 + 2 * i);
            const size_t at = 8 + polys * 2;
            // The points after the counts must cover every polygon, so the loop below never reads
            // past pts.
            if ((r.n - at) / 4 < total) return false;
            const std::vector<QPointF> pts = ReadPoints(r, at, total, true);
            QPainterPath path;
            size_t used = 0;
            for (size_t i = 0; i < polys; ++i) {
                const size_t c = r.U16(8 + 2 * i);
                if (c == 0) continue;
                path.moveTo(Dev(pts[used].x(), pts[used].y()));
                for (size_t k = 1; k < c; ++k)
                    path.lineTo(Dev(pts[used + k].x(), pts[used + k].y()));
                path.closeSubpath();
                used += c;
            }
            // Every polygon is closed, filled and outlined at once.
            DrawShape(path, true, true);
            return true;
        }
        case META_RECTANGLE:
        case META_ELLIPSE: {
            if (!need(4)) return false;
            // The corners come in reverse: bottom, right, top, left.
            const QRectF rect = ShapeRect(P(3), P(2), P(1), P(0));
            if (rect.width() < 0 || rect.height() < 0) return true;
            QPainterPath path;
            if (fn == META_ELLIPSE) path.addEllipse(rect);
            else path.addRect(rect);
            DrawShape(path, true, true);
            return true;
        }
        case META_ROUNDRECT:
            if (!need(6)) return false;
            RoundRect(P(5), P(4), P(3), P(2), P(1), P(0));
            return true;
        case META_ARC:
        case META_PIE:
        case META_CHORD:
            if (!need(8)) return false;
            ArcShape(fn == META_CHORD ? 1
                     : fn == META_PIE ? 2
                                      : 0,
                     P(7), P(6), P(5), P(4), P(3), P(2), P(1), P(0));
            return true;
        case META_SETPIXEL:
            if (!need(4)) return false;
            // The colour fills the first two parameter words, then come y (P(2)) and x (P(3)).
            if (Drawing()) p_.fillRect(QRect(Dev(P(3), P(2)), QSize(1, 1)), ColorRef(r.U32(6)));
            return true;
        case META_EXCLUDECLIPRECT:
        case META_INTERSECTCLIPRECT:
            if (!need(4)) return false;
            IntersectClip(P(3), P(2), P(1), P(0), fn == META_EXCLUDECLIPRECT);
            return true;
        case META_SELECTCLIPREGION:
            // Regions are not kept; selecting one (usually none) lifts the clip.
            s_.clip.reset();
            ApplyClip();
            return true;
        case META_SELECTOBJECT:
        case META_DELETEOBJECT: {
            if (!need(1)) return false;
            // The index is unsigned, and indices past the table are ignored.
            const size_t index = r.U16(6);
            if (index >= objects_.size()) return true;
            if (fn == META_SELECTOBJECT) Select(objects_[index]);
            else objects_[index] = GObject{};
            return true;
        }
        case META_CREATEPENINDIRECT: {
            // style, width (x, y), colour
            if (!need(5)) return false;
            GObject o;
            o.kind = GObject::Pen;
            // Style is word 0, the width's x member word 1, its unread y member word 2, and the
            // colour bytes 12 to 15.
            o.pen = PenFrom(r.U16(6), P(1), r.U32(12), false);
            return WmfCreate(o);
        }
        case META_CREATEBRUSHINDIRECT: {
            // style, colour, hatch
            if (!need(4)) return false;
            GObject o;
            o.kind = GObject::Brush;
            o.brush.style = r.U16(6);
            o.brush.color = ColorRef(r.U32(8));
            o.brush.hatch = r.U16(12);
            if (o.brush.style != BS_NULL && o.brush.style != BS_HATCHED) o.brush.style = BS_SOLID;
            return WmfCreate(o);
        }
        case META_DIBCREATEPATTERNBRUSH: {
            // style, usage, a packed bitmap
            if (!need(2)) return false;
            GObject o;
            o.kind = GObject::Brush;
            TDibHeader dib;
            QImage image;
            // The packed bitmap follows the style and usage words, with its pixel data after a
            // header of dib.size bytes.
            const std::string_view packed = r.Span(10, r.n - 10);
            if (ParseDibHeader(packed, dib, r.U16(8) == 1) &&
                DecodeDib(dib, packed.substr(dib.size), dib.height, false, image)) {
                o.brush.style = BS_DIBPATTERNPT;
                o.brush.pattern = image;
            } else {
                // A failed decode keeps the default solid style with a black colour.
                o.brush.color = Qt::black;
            }
            return WmfCreate(o);
        }
        case META_CREATEFONTINDIRECT: {
            // height, width, escapement, orientation, weight, italic+underline, strike-out+charset,
            // 4 bytes, face name (8-bit, up to 32 bytes)
            if (!need(9)) return false;
            GObject o;
            o.kind = GObject::Font;
            GFont& f = o.font;
            f.stock = false;
            // Height, escapement and weight are words 0, 2 and 4; the byte flags sit at 16 to 19
            // and the face name at 24.
            f.height = P(0);
            f.escapement = P(2);
            f.weight = P(4);
            f.italic = r.p[16] != 0;
            f.underline = r.p[17] != 0;
            f.strikeOut = r.p[18] != 0;
            f.charset = uint8_t(r.p[19]);
            // need(9) guarantees 24 bytes, so r.n - 24 cannot wrap. The face is at most 32 bytes
            // and is cut at the first null.
            std::string face(r.p + 24, std::min<size_t>(32, r.n - 24));
            face = face.substr(0, face.find('\0'));
            f.face = Text8(face, f.charset);
            return WmfCreate(o);
        }
        case META_CREATEPALETTE:
        case META_CREATEPATTERNBRUSH:
        case META_CREATEREGION: {
            // These objects are not used for drawing, but each still takes a slot so later indices
            // line up; a pattern brush selects as solid black.
            GObject o;
            o.kind = fn == META_CREATEPATTERNBRUSH ? GObject::Brush : GObject::Other;
            o.brush.color = Qt::black;
            return WmfCreate(o);
        }
        case META_TEXTOUT: {
            // count, string (padded to words), y, x
            if (!need(1)) return false;
            const size_t count = r.U16(6);
            // The string is padded to an even length, so a count of 5 takes 6 bytes, with y and
            // then x right after it.
            const size_t padded = (count + 1) & ~size_t(1);
            if (!r.Has(8, padded + 4)) return false;
            const QString text = Text8(r.Span(8, count), s_.font.charset);
            TextOut(r.I16(8 + padded + 2), r.I16(8 + padded), text, {}, 0, nullptr);
            return true;
        }
        case META_EXTTEXTOUT: {
            // y, x, count, options, [rectangle], string (padded), [advances]
            if (!need(4)) return false;
            // y and x come first here, then the count at byte 10 and the options at byte 12.
            const double y = P(0), x = P(1);
            const size_t count = r.U16(10);
            const uint16_t options = r.U16(12);
            size_t at = 14;
            QRect rect;
            const bool hasRect = (options & 6) != 0;
            if (hasRect) {
                if (!r.Has(at, 8)) return false;
                const QPoint a = Dev(r.I16(at), r.I16(at + 2)),
                             b = Dev(r.I16(at + 4), r.I16(at + 6));
                rect = QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                             QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
                at += 8;
            }
            if (!r.Has(at, count)) return false;
            const QString text = Text8(r.Span(at, count), s_.font.charset);
            // The string is padded to a whole word before the optional 16-bit advances.
            at += (count + 1) & ~size_t(1);
            std::vector<double> dx;
            if (count > 0 && r.Has(at, count * 2))
                for (size_t i = 0; i < count; ++i) dx.push_back(r.I16(at + 2 * i));
            TextOut(x, y, text, dx, options, hasRect ? &rect : nullptr);
            return true;
        }
        case META_PATBLT:
            if (!need(6)) return false;
            // The 32-bit operation fills words 0 and 1, then height, width, y and x in reverse.
            Blit(P(5), P(4), P(3), P(2), nullptr, QRect(), r.U32(6));
            return true;
        case META_DIBBITBLT:
        case META_DIBSTRETCHBLT:
        case META_STRETCHDIB: {
            const uint32_t rop = r.U32(6);
            // Without a bitmap the record has one more (reserved) word and only uses the brush.
            const size_t plain = (fn >> 8) + 3;
            if (r.n == plain * 2) {
                if (fn == META_STRETCHDIB || !need(plain - 3)) return false;
                // For META_DIBBITBLT this makes P(8) x, P(7) y, P(6) the width and P(5) the
                // height.
                const size_t last = plain - 4;  // xDest
                Blit(P(last), P(last - 1), P(last - 2), P(last - 3), nullptr, QRect(), rop);
                return true;
            }
            size_t words;  // parameter words before the bitmap
            int32_t xd, yd, cxd, cyd, xs, ys, cxs, cys;
            if (fn == META_DIBBITBLT) {
                words = 8;
                if (!need(words)) return false;
                // A plain block transfer takes a source the same size as its destination.
                ys = P(2), xs = P(3), cys = cyd = P(4), cxs = cxd = P(5), yd = P(6), xd = P(7);
            } else if (fn == META_DIBSTRETCHBLT) {
                words = 10;
                if (!need(words)) return false;
                cys = P(2), cxs = P(3), ys = P(4), xs = P(5), cyd = P(6), cxd = P(7), yd = P(8),
                xd = P(9);
            } else {
                words = 11;
                if (!need(words)) return false;
                cys = P(3), cxs = P(4), ys = P(5), xs = P(6), cyd = P(7), cxd = P(8), yd = P(9),
                xd = P(10);
            }
            const size_t at = 6 + 2 * words;
            const std::string_view packed = r.Span(at, r.n - at);
            TDibHeader dib;
            QImage image;
            // Only META_STRETCHDIB carries a usage word, at byte 10, that may mark palette
            // indices.
            const bool indices = fn == META_STRETCHDIB && r.U16(10) == 1;
            if (!ParseDibHeader(packed, dib, indices) ||
                !DecodeDib(dib, packed.substr(dib.size), dib.height, false, image))
                return true;
            int64_t top = ys;
            // Only META_STRETCHDIB counts its source rows from the bottom for a bottom-up bitmap;
            // the other two use ys from the top as given.
            if (fn == META_STRETCHDIB && !dib.topDown) top = int64_t(image.height()) - ys - cys;
            Blit(xd, yd, cxd, cyd, &image, SourceRect(image, xs, top, cxs, cys), rop);
            return true;
        }
        default: return true;
    }
}

}  // namespace

// The painter's state is saved around playback, so composition modes, clip regions, fonts and
// render hints set by the records do not reach the caller.
void PlayEnhancedMetafile(QPainter& painter, std::string_view emf, const QRectF& dest) {
    painter.save();
    Player(painter, false).PlayEmf(emf, dest);
    painter.restore();
}

// window is the placeable header's bounding box, so the records' logical space fills dest.
void PlayWindowsMetafile(QPainter& painter, std::string_view wmf, const QRect& window,
                         const QRectF& dest) {
    painter.save();
    Player(painter, true).PlayWmf(wmf, window, dest);
    painter.restore();
}

}  // namespace kx
