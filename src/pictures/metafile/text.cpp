// Text in the selected font, colours and alignment.
#include "drawing.h"
#include "platform/cp1251.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace kx::mf {

QString Text8(std::string_view bytes, int charset) {
    // Russian and default character sets are code page 1251 on the platform these files
    // come from; others are read as Latin-1.
    if (charset == 204 || charset == 1) return ToUnicode(bytes);
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

void Drawing::TextOut(double x, double y, const QString& text, const std::vector<double>& dx,
                      uint32_t options, const QRect* rect) {
    if (!Active()) return;
    constexpr uint32_t ETO_OPAQUE = 2, ETO_CLIPPED = 4;
    DcState& s = dc_.state;
    QPainter& p = dc_.painter;
    SetupComposition();
    p.save();
    if (rect && (options & ETO_OPAQUE)) p.fillRect(*rect, s.bkColor);
    if (rect && (options & ETO_CLIPPED)) p.setClipRect(*rect, Qt::IntersectClip);
    if (text.isEmpty()) {
        p.restore();
        return;
    }
    const GFont& g = s.font;
    QFont font(g.face.isEmpty() ? QStringLiteral("Sans Serif") : g.face);
    double pixels = 16;
    if (!g.stock && g.height != 0) pixels = std::abs(g.height) * dc_.ScaleY();
    if (!g.stock && g.height > 0) {
        // A positive height is the cell (ascent + descent); Qt sizes the em.
        QFont probe(font);
        probe.setPixelSize(100);
        const QFontMetricsF fm(probe);
        if (fm.height() > 0) pixels = pixels * 100 / fm.height();
    }
    if (!(pixels >= 1)) {
        p.restore();
        return;
    }
    font.setPixelSize(int(std::lround(std::min(pixels, kMaxFontPixels))));
    font.setWeight(QFont::Weight(std::clamp(g.weight == 0 ? 400 : g.weight, 1, 1000)));
    font.setItalic(g.italic);
    font.setUnderline(g.underline);
    font.setStrikeOut(g.strikeOut);
    p.setFont(font);
    const QFontMetricsF fm(font);

    const bool updateCp = s.textAlign & 1;
    const QPointF ref = updateCp ? dc_.Map(s.cur.x(), s.cur.y()) : dc_.Map(x, y);
    const double sx = dc_.ScaleX();
    std::vector<double> advance;
    double width = 0;
    if (!dx.empty()) {
        for (double d : dx) {
            advance.push_back(width);
            width += d * sx;
        }
    } else {
        width = fm.horizontalAdvance(text);
    }
    double left = 0;
    switch (s.textAlign & 6) {
        case 2: left = -width; break;      // TA_RIGHT
        case 6: left = -width / 2; break;  // TA_CENTER
        default: break;
    }
    double baseline = fm.ascent();                       // TA_TOP
    if ((s.textAlign & 24) == 24) baseline = 0;          // TA_BASELINE
    else if (s.textAlign & 8) baseline = -fm.descent();  // TA_BOTTOM
    p.translate(ref);
    if (g.escapement != 0) p.rotate(-g.escapement / 10.0);
    if (s.bkMode == 2 && !rect)
        p.fillRect(QRectF(left, baseline - fm.ascent(), width, fm.ascent() + fm.descent()),
                   s.bkColor);
    p.setPen(s.textColor);
    if (advance.empty()) {
        p.drawText(QPointF(left, baseline), text);
    } else {
        const qsizetype count = std::min<qsizetype>(text.size(), qsizetype(advance.size()));
        for (qsizetype i = 0; i < count; ++i)
            p.drawText(QPointF(left + advance[size_t(i)], baseline), QString(text[i]));
    }
    p.restore();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (updateCp && sx > 0) s.cur.rx() += ((s.textAlign & 6) == 2 ? -width : width) / sx;
}

}  // namespace kx::mf
