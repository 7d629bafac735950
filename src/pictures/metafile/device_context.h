// The drawing state that metafile records change and read: the mapping from logical units to
// the painter, the selected pen, brush and font, the object table, colours and modes, the
// clip region, the saved states and the path bracket. Nothing here draws.
#pragma once
#include "record.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace kx::mf {

// Device coordinates far outside any surface are pulled in, so that hostile values cannot
// overflow the rasteriser; ordinary pictures never come near this.
constexpr double kLimit = 1 << 22;
constexpr double kMaxPenWidth = 4096, kMaxFontPixels = 2048;
constexpr size_t kMaxSavedStates = 4096;

enum PenStyle { PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME };
enum BrushStyle {
    BS_SOLID = 0,
    BS_NULL = 1,
    BS_HATCHED = 2,
    BS_PATTERN = 3,
    BS_DIBPATTERN = 5,
    BS_DIBPATTERNPT = 6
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
// Ways of combining a region with the clip.
enum RegionMode { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };

struct GPen {
    int style = PS_SOLID;
    double width = 0;      // logical units; 0 = one pixel
    bool cosmetic = true;  // always one pixel wide
    QColor color = Qt::black;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    bool geometric = false;  // an enhanced metafile's geometric pen: keeps dashes when wide
};

struct GBrush {
    int style = BS_SOLID;
    QColor color = Qt::white;
    int hatch = 0;
    QImage pattern;
};

struct GFont {
    int height = 0;  // logical; negative: character height, positive: cell height, 0: default
    int escapement = 0;
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    int charset = 1;
    QString face;
    bool stock = true;  // the system font: a fixed size in device pixels
};

// One slot of the object table.
struct GObject {
    enum Kind { None, Pen, Brush, Font, Region, Other } kind = None;
    GPen pen;
    GBrush brush;
    GFont font;
    std::vector<RectL> region;  // logical units
};

// A pen from its style bits (style, end cap, join), width and colour. `geometric`: a pen of
// an enhanced metafile created as geometric, which keeps its width even below two units.
GPen PenFrom(uint32_t style, double width, uint32_t color, bool geometric);

// The part of the state that saving and restoring covers.
struct DcState {
    int mapMode = MM_TEXT;
    QPointF winOrg{0, 0}, winExt{1, 1}, vpOrg{0, 0}, vpExt{1, 1};
    QTransform world;
    GPen pen;
    GBrush brush;
    GFont font;
    QColor textColor = Qt::black, bkColor = Qt::white;
    int bkMode = 2;     // OPAQUE
    int polyFill = 1;   // ALTERNATE
    int textAlign = 0;  // TA_LEFT | TA_TOP
    int rop2 = 13;      // R2_COPYPEN
    bool clockwise = false;
    QPointF cur{0, 0};            // current position, logical
    std::optional<QRegion> clip;  // in painter coordinates; none = no clip of our own
    std::optional<QRegion> meta;  // the meta region: a clip that later clips cannot widen
};

// The figures between the begin-path and end-path records.
struct PathBracket {
    bool open = false;  // recording
    bool done = false;  // closed and not used yet
    QPainterPath path;  // device coordinates
};

class DeviceContext {
public:
    // `wmf`: Windows metafile mapping, where the window and viewport extents always apply.
    DeviceContext(QPainter& painter, bool wmf);

    QPainter& painter;
    DcState state;
    PathBracket path;

    // Mapping: logical -> (world) -> page -> device (window/viewport) -> painter.
    // Enhanced metafiles: reference device pixels -> painter coordinates, and the size of a
    // device pixel in micrometres (for the metric mapping modes).
    void SetDeviceMapping(double ax, double bx, double ay, double by, double umPerPxX,
                          double umPerPxY);
    QPointF PageScale() const;  // device units per logical unit, with sign
    QTransform Mapping() const;
    QPointF Map(double x, double y) const { return Mapping().map(QPointF(x, y)); }
    static QPoint Round(QPointF q);
    QPoint Dev(double x, double y) const { return Round(Map(x, y)); }
    QPointF DeviceToPainter(double x, double y) const {
        return {devAx_ * x + devBx_, devAy_ * y + devBy_};
    }
    // The size of one device pixel in painter coordinates.
    QPointF DevicePixel() const { return {devAx_, devAy_}; }
    double ScaleX() const;
    double ScaleY() const;
    // The pixels a rectangle with corners a and c covers, its right and bottom edges excluded
    // as on the platform.
    static QRect DeviceRect(QPoint a, QPoint c);

    // Clipping, in painter coordinates; the painter's own clip at the start always holds.
    void CombineClip(const QRegion& region, int mode);
    void IntersectClip(double l, double t, double r, double b, bool exclude);
    void ResetClip();
    void OffsetClip(double x, double y);  // logical units
    void SetMetaRegion();                 // the clip becomes part of the meta region
    // Rectangles in logical units (or device units of an enhanced metafile's reference
    // device), as one region in painter coordinates.
    QRegion RegionOf(const std::vector<RectL>& rects, bool deviceUnits) const;
    // What drawing can still change, in painter coordinates: the surface within the
    // painter's own clip and ours, as a bounding rectangle. Drawing outside it is skipped.
    const QRectF& Visible() const { return visible_; }

    // The state stack. Restore: negative, that many states back; positive, the state with
    // that number (1 = first saved).
    void Save();
    void Restore(int which);

    // The object table. Enhanced metafiles name the slot; Windows metafiles take the lowest
    // free one.
    void ResetObjects(size_t count) { objects_.assign(count, GObject{}); }
    bool HasSlot(size_t index) const { return index < objects_.size(); }
    void Put(size_t index, const GObject& o) {
        if (index < objects_.size()) objects_[index] = o;
    }
    void PutInFreeSlot(const GObject& o);
    void Delete(size_t index) { Put(index, GObject{}); }
    void Select(size_t index);
    void SelectStock(uint32_t index);
    // The object in a slot; nullptr outside the table.
    const GObject* Object(size_t index) const {
        return index < objects_.size() ? &objects_[index] : nullptr;
    }
    // The brush a record names: a slot holding a brush, or a stock brush (top bit set).
    std::optional<GBrush> BrushAt(uint32_t index) const;

private:
    void ApplyClip();

    bool wmf_;
    std::optional<QRegion> base_;
    QRectF surface_;  // the painter's surface within its own clip
    QRectF visible_;
    std::vector<DcState> saved_;
    std::vector<GObject> objects_;
    double devAx_ = 1, devBx_ = 0, devAy_ = 1, devBy_ = 0;
    double umPerPxX_ = 1, umPerPxY_ = 1;
};

}  // namespace kx::mf
