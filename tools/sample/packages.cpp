#include "packages.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace kx::sample {

namespace {

std::vector<Package> MakePackages() {
    std::vector<Package> all;
    {
        Package p{"SOT-23", 2.9, 1.3, {}, 0, 0, QStringLiteral("мм")};
        p.leads = {{-0.95, 0.925, 0.4, 0.55, "1", 0},
                   {0.95, 0.925, 0.4, 0.55, "2", 0},
                   {0, -0.925, 0.4, 0.55, "3", 1}};
        all.push_back(p);
    }
    {
        Package p{"SOT-323", 2.0, 1.25, {}, 0, 0, QStringLiteral("SC-70, мм")};
        p.leads = {{-0.65, 0.84, 0.3, 0.43, "1", 0},
                   {0.65, 0.84, 0.3, 0.43, "2", 0},
                   {0, -0.84, 0.3, 0.43, "3", 1}};
        all.push_back(p);
    }
    {
        Package p{"SOT-89", 4.5, 2.5, {}, 0, 0, QStringLiteral("мм")};
        p.leads = {{-1.5, 1.65, 0.44, 0.8, "1", 0},
                   {0, 1.65, 0.53, 0.8, "2", 0},
                   {1.5, 1.65, 0.44, 0.8, "3", 0},
                   {0, -1.2, 1.7, 0.9, "2", 1}};
        all.push_back(p);
    }
    {
        Package p{"SOT-223", 6.5, 3.5, {}, 0, 0, QStringLiteral("мм")};
        p.leads = {{-2.3, 2.6, 0.7, 1.7, "1", 0},
                   {0, 2.6, 0.7, 1.7, "2", 0},
                   {2.3, 2.6, 0.7, 1.7, "3", 0},
                   {0, -2.6, 3.0, 1.7, "4", 1}};
        all.push_back(p);
    }
    {
        Package p{"SMA", 4.3, 2.6, {}, -1.95, -1.35, QStringLiteral("DO-214AC, мм")};
        p.leads = {{-2.3, 0, 0.6, 1.4, "K", 0}, {2.3, 0, 0.6, 1.4, "A", 0}};
        all.push_back(p);
    }
    return all;
}

const std::vector<Package>& Packages() {
    static const std::vector<Package> all = MakePackages();
    return all;
}

// A lead seen from the side: a metal strip along a path, outlined in ink.
void DrawLeadPath(QPainter& p, const QPainterPath& path, double thickness, bool accent = false) {
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink::kLine, thickness + 2.4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(path);
    p.setPen(QPen(accent ? ink::kAccentPale : ink::kMetal, thickness, Qt::SolidLine, Qt::FlatCap,
                  Qt::MiterJoin));
    p.drawPath(path);
    p.restore();
}

void DrawBody(QPainter& p, const QRectF& r, double radius) {
    p.save();
    p.setPen(QPen(ink::kLine, 1.6));
    p.setBrush(ink::kBody);
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

void SeatingPlane(QPainter& p, double x1, double x2, double y) {
    p.save();
    QPen pen(ink::kDim, 1, Qt::DashLine);
    pen.setDashPattern({6, 3});
    p.setPen(pen);
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
    p.restore();
}

// Gull-wing end view: body of width w and height h (mm) above the seating plane, leads
// leaving at mid-height and reaching half the overall width.
void GullWingEndView(Sheet& s, QPointF c, double k, double w, double h, double overall,
                     const QString& leftPins, const QString& rightPins,
                     double tabThickness = 0.15) {
    QPainter& p = s.p();
    const double base = c.y() + h * k / 2;  // seating plane
    const double t = tabThickness * k;
    for (int side : {-1, 1}) {
        QPainterPath path;
        const double bodyEdge = c.x() + side * w * k / 2;
        const double knee = c.x() + side * (w / 2 + (overall - w) / 4) * k;
        const double toe = c.x() + side * overall * k / 2;
        const double midY = base - h * k * 0.45;
        path.moveTo(bodyEdge - side * 3, midY);
        path.lineTo(knee, midY);
        path.lineTo(knee + side * t * 0.6, base - t / 2);
        path.lineTo(toe, base - t / 2);
        DrawLeadPath(p, path, t);
    }
    DrawBody(p, QRectF(c.x() - w * k / 2, base - h * k, w * k, h * k * 0.9), 2.5);
    SeatingPlane(p, std::max(c.x() - overall * k / 2 - 10, 216.0),
                 std::min(c.x() + overall * k / 2 + 10, 312.0), base + 0.5);
    s.Badge({std::max(c.x() - overall * k / 2 + 4, 226.0), base + 16}, leftPins);
    s.Badge({std::min(c.x() + overall * k / 2 - 4, 296.0), base + 16}, rightPins);
}

struct Layout {
    double scale;
    QPointF top, side;
    std::function<void(Sheet&, QPointF, double)> sideView;
    std::function<void(Sheet&, QPointF, double)> dims;  // dimensions of the top view
};

std::map<QString, Layout> Layouts() {
    std::map<QString, Layout> m;
    m["SOT-23"] = {
        34,
        {108, 138},
        {264, 130},
        [](Sheet& s, QPointF c, double k) { GullWingEndView(s, c, k, 1.3, 1.0, 2.4, "3", "1, 2"); },
        [](Sheet& s, QPointF c, double k) {
            const double L = 2.9 * k / 2, W = 1.3 * k / 2, E = 2.4 * k / 2;
            s.Ext({c.x() - L, c.y() - W}, {c.x() - L, c.y() - E - 34});
            s.Ext({c.x() + L, c.y() - W}, {c.x() + L, c.y() - E - 34});
            s.DimH(c.x() - L, c.x() + L, c.y() - E - 30, "2,9");
            s.Ext({c.x() - 0.95 * k, c.y() + E + 20}, {c.x() - 0.95 * k, c.y() + E + 30});
            s.Ext({c.x() + 0.95 * k, c.y() + E + 20}, {c.x() + 0.95 * k, c.y() + E + 30});
            s.DimH(c.x() - 0.95 * k, c.x() + 0.95 * k, c.y() + E + 27, "1,9", false);
            s.Ext({c.x() + L, c.y() - W}, {c.x() + L + 24, c.y() - W});
            s.Ext({c.x() + L, c.y() + W}, {c.x() + L + 24, c.y() + W});
            s.DimV(c.x() + L + 20, c.y() - W, c.y() + W, "1,3", false);
            s.Ext({c.x() - 0.2 * k, c.y() - E}, {c.x() - L - 24, c.y() - E});
            s.Ext({c.x() - 0.95 * k - 0.2 * k, c.y() + E}, {c.x() - L - 24, c.y() + E});
            s.DimV(c.x() - L - 20, c.y() - E, c.y() + E, "2,4", true);
        }};
    m["SOT-323"] = {
        42,
        {108, 138},
        {264, 130},
        [](Sheet& s, QPointF c, double k) {
            GullWingEndView(s, c, k, 1.25, 0.95, 2.1, "3", "1, 2", 0.12);
        },
        [](Sheet& s, QPointF c, double k) {
            const double L = 2.0 * k / 2, W = 1.25 * k / 2, E = 2.1 * k / 2;
            s.Ext({c.x() - L, c.y() - W}, {c.x() - L, c.y() - E - 34});
            s.Ext({c.x() + L, c.y() - W}, {c.x() + L, c.y() - E - 34});
            s.DimH(c.x() - L, c.x() + L, c.y() - E - 30, "2,0");
            s.Ext({c.x() - 0.65 * k, c.y() + E + 20}, {c.x() - 0.65 * k, c.y() + E + 30});
            s.Ext({c.x() + 0.65 * k, c.y() + E + 20}, {c.x() + 0.65 * k, c.y() + E + 30});
            s.DimH(c.x() - 0.65 * k, c.x() + 0.65 * k, c.y() + E + 27, "1,3", false);
            s.Ext({c.x() + L, c.y() - W}, {c.x() + L + 24, c.y() - W});
            s.Ext({c.x() + L, c.y() + W}, {c.x() + L + 24, c.y() + W});
            s.DimV(c.x() + L + 20, c.y() - W, c.y() + W, "1,25", false);
            s.Ext({c.x() - 0.15 * k, c.y() - E}, {c.x() - L - 24, c.y() - E});
            s.Ext({c.x() - 0.8 * k, c.y() + E}, {c.x() - L - 24, c.y() + E});
            s.DimV(c.x() - L - 20, c.y() - E, c.y() + E, "2,1", true);
        }};
    m["SOT-89"] = {
        25,
        {110, 130},
        {264, 130},
        [](Sheet& s, QPointF c, double k) {
            // Flat leads: pins 1-3 leave one long side, the wide tab of pin 2 the other.
            QPainter& p = s.p();
            const double w = 2.5, h = 1.5, t = 0.4 * k;
            const double base = c.y() + h * k / 2;
            QPainterPath lead;
            lead.moveTo(c.x() - (w / 2 + 0.45) * k, base - t / 2);
            lead.lineTo(c.x() + (w / 2 + 0.8) * k, base - t / 2);
            DrawLeadPath(p, lead, t);
            DrawBody(p, QRectF(c.x() - w * k / 2, base - h * k, w * k, h * k - t), 2.5);
            SeatingPlane(p, c.x() - w * k / 2 - 22, std::min(c.x() + w * k / 2 + 30, 312.0),
                         base + 0.5);
            s.Badge({c.x() - (w / 2 + 0.3) * k, base + 16}, "2");
            s.Badge({std::min(c.x() + (w / 2 + 0.55) * k, 300.0), base + 16}, "1, 3");
        },
        [](Sheet& s, QPointF c, double k) {
            const double L = 4.5 * k / 2, W = 2.5 * k / 2;
            s.Ext({c.x() - L, c.y() - W}, {c.x() - L, c.y() - 1.65 * k - 34});
            s.Ext({c.x() + L, c.y() - W}, {c.x() + L, c.y() - 1.65 * k - 34});
            s.DimH(c.x() - L, c.x() + L, c.y() - 1.65 * k - 30, "4,5");
            const double pins = 2.05 * k;
            s.Ext({c.x() - 1.5 * k, c.y() + pins + 20}, {c.x() - 1.5 * k, c.y() + pins + 30});
            s.Ext({c.x(), c.y() + pins + 20}, {c.x(), c.y() + pins + 30});
            s.DimH(c.x() - 1.5 * k, c.x(), c.y() + pins + 27, "1,5", false);
            s.Ext({c.x() + L, c.y() - W}, {c.x() + L + 24, c.y() - W});
            s.Ext({c.x() + L, c.y() + W}, {c.x() + L + 24, c.y() + W});
            s.DimV(c.x() + L + 20, c.y() - W, c.y() + W, "2,5", false);
        }};
    m["SOT-223"] = {13,
                    {110, 136},
                    {264, 130},
                    [](Sheet& s, QPointF c, double k) {
                        GullWingEndView(s, c, k, 3.5, 1.65, 7.0, "4", "1–3", 0.3);
                    },
                    [](Sheet& s, QPointF c, double k) {
                        const double L = 6.5 * k / 2, W = 3.5 * k / 2, E = 7.0 * k / 2;
                        s.Ext({c.x() - L, c.y() - W}, {c.x() - L, c.y() - E - 32});
                        s.Ext({c.x() + L, c.y() - W}, {c.x() + L, c.y() - E - 32});
                        s.DimH(c.x() - L, c.x() + L, c.y() - E - 28, "6,5");
                        s.Ext({c.x() - 2.3 * k, c.y() + E + 20}, {c.x() - 2.3 * k, c.y() + E + 30});
                        s.Ext({c.x(), c.y() + E + 20}, {c.x(), c.y() + E + 30});
                        s.DimH(c.x() - 2.3 * k, c.x(), c.y() + E + 27, "2,3", false);
                        s.Ext({c.x() + L, c.y() - W}, {c.x() + L + 24, c.y() - W});
                        s.Ext({c.x() + L, c.y() + W}, {c.x() + L + 24, c.y() + W});
                        s.DimV(c.x() + L + 20, c.y() - W, c.y() + W, "3,5", false);
                        s.Ext({c.x() - 1.5 * k, c.y() - E}, {c.x() - L - 22, c.y() - E});
                        s.Ext({c.x() - 2.65 * k, c.y() + E}, {c.x() - L - 22, c.y() + E});
                        s.DimV(c.x() - L - 18, c.y() - E, c.y() + E, "7,0", true);
                    }};
    m["SMA"] = {
        22,
        {106, 132},
        {264, 130},
        [](Sheet& s, QPointF c, double k) {
            // Seen from the end: the body and the terminal bent under it.
            QPainter& p = s.p();
            const double w = 2.6, h = 2.1, t = 0.22 * k;
            const double base = c.y() + h * k / 2;
            DrawBody(p, QRectF(c.x() - w * k / 2, base - h * k, w * k, h * k - t), 3);
            p.save();
            p.setPen(QPen(ink::kLine, 1.2));
            p.setBrush(ink::kMetal);
            p.drawRect(QRectF(c.x() - 0.7 * k, base - h * k * 0.55, 1.4 * k, h * k * 0.55));
            p.restore();
            SeatingPlane(p, c.x() - w * k / 2 - 14, c.x() + w * k / 2 + 14, base + 0.5);
            s.TextAt({c.x(), base + 16}, QStringLiteral("со стороны K"), SansFont(10), ink::kDim);
        },
        [](Sheet& s, QPointF c, double k) {
            const double L = 4.3 * k / 2, W = 2.6 * k / 2;
            s.Ext({c.x() - L, c.y() - W}, {c.x() - L, c.y() - W - 22});
            s.Ext({c.x() + L, c.y() - W}, {c.x() + L, c.y() - W - 22});
            s.DimH(c.x() - L, c.x() + L, c.y() - W - 18, "4,3");
            s.TextAt({c.x(), c.y() + W + 50}, QStringLiteral("полоса со стороны катода"),
                     SansFont(10), ink::kDim);
            s.Ext({c.x() + L, c.y() - W}, {c.x() + L + 34, c.y() - W});
            s.Ext({c.x() + L, c.y() + W}, {c.x() + L + 34, c.y() + W});
            s.DimV(c.x() + L + 30, c.y() - W, c.y() + W, "2,6", false);
        }};
    return m;
}

}  // namespace

const Package& FindPackage(const QString& name) {
    for (const Package& p : Packages())
        if (p.name == name) return p;
    throw std::invalid_argument("no drawing for package " + name.toStdString());
}

std::vector<QString> PackageNames() {
    std::vector<QString> names;
    for (const Package& p : Packages()) names.push_back(p.name);
    return names;
}

void DrawTopView(Sheet& s, const Package& pkg, QPointF c, double k,
                 const std::vector<QString>& labels, const QString& highlight) {
    QPainter& p = s.p();
    auto rectOf = [&](double x, double y, double w, double h) {
        return QRectF(c.x() + (x - w / 2) * k, c.y() + (y - h / 2) * k, w * k, h * k);
    };
    for (const Lead& l : pkg.leads) {
        p.save();
        p.setPen(QPen(ink::kLine, 1.2));
        p.setBrush(l.pin == highlight ? ink::kAccentPale : ink::kMetal);
        p.drawRect(rectOf(l.x, l.y, l.w, l.h));
        p.restore();
    }
    const QRectF body = rectOf(0, 0, pkg.bodyL, pkg.bodyW);
    DrawBody(p, body, 2.5);
    if (pkg.bandX1 > pkg.bandX0) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(ink::kDim);
        p.drawRect(QRectF(c.x() + pkg.bandX0 * k, body.top() + 1, (pkg.bandX1 - pkg.bandX0) * k,
                          body.height() - 2));
        p.restore();
    }
    // A wide tab partly under the body shows as a hidden (dashed) outline.
    for (const Lead& l : pkg.leads) {
        const QRectF r = rectOf(l.x, l.y, l.w, l.h);
        if (l.w < 1.0 || !body.intersects(r)) continue;
        const QRectF hidden = r.intersected(body);
        p.save();
        QPen pen(ink::kDim, 1, Qt::DashLine);
        pen.setDashPattern({4, 3});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(hidden.adjusted(0, 0, 0, -0.5));
        p.restore();
    }
    for (size_t i = 0; i < pkg.leads.size(); ++i) {
        const Lead& l = pkg.leads[i];
        const QRectF r = rectOf(l.x, l.y, l.w, l.h);
        QPointF at;
        QPointF labelAt;
        const double gap = 12;
        switch (l.outward) {
            case 0:
                at = {r.center().x(), r.bottom() + gap};
                labelAt = {at.x(), at.y() + 17};
                break;
            case 1:
                at = {r.center().x(), r.top() - gap};
                labelAt = {at.x(), at.y() - 17};
                break;
            case 2:
                at = {r.left() - gap, r.center().y()};
                labelAt = {at.x(), at.y() + 19};
                break;
            default:
                at = {r.right() + gap, r.center().y()};
                labelAt = {at.x(), at.y() + 19};
                break;
        }
        const bool strong = highlight.isEmpty() || l.pin == highlight;
        s.Badge(at, l.pin, strong);
        if (i < labels.size() && !labels[i].isEmpty())
            s.TextAt(labelAt, labels[i], SansFont(11, true),
                     l.pin == highlight ? ink::kAccent : ink::kLine);
    }
}

QImage DrawPackageSheet(const QString& name) {
    const Package& pkg = FindPackage(name);
    static const std::map<QString, Layout> layouts = Layouts();
    const Layout& lay = layouts.at(name);
    Sheet s(320, 230);
    s.Title(pkg.name, pkg.note);
    lay.dims(s, lay.top, lay.scale);
    DrawTopView(s, pkg, lay.top, lay.scale);
    lay.sideView(s, lay.side, lay.scale);
    const QFont f = SansFont(10);
    s.TextAt({lay.top.x(), 40}, QStringLiteral("вид сверху"), f, ink::kDim);
    s.TextAt({lay.side.x(), 40}, QStringLiteral("вид с торца"), f, ink::kDim);
    // A thin rule between the views.
    s.p().save();
    s.p().setPen(QPen(ink::kBody, 1));
    s.p().drawLine(QPointF(210.5, 34), QPointF(210.5, 220));
    s.p().restore();
    return s.Finish();
}

}  // namespace kx::sample
