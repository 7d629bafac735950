// Draws the two button glyphs and the application icon with QPainter, from geometry only
// (no fonts), so the files come out the same on every machine:
//   glyph_find.png   25 x 25, 24-bit: a magnifying glass on white
//   glyph_pdf.png    25 x 25, 24-bit: a page with a folded corner, red emblem and PDF band
//   mainicon_N.png   N = 16, 32, 48, 128, 32-bit with alpha: a white half-open book with
//                    a red at-sign on its cover
//   mainicon.ico     the four images above as 32-bit bitmaps, plus 16 and 32 in 256 colours
// Usage: kodarix_art OUTDIR
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <vector>

namespace {

// Pure white is the glyphs' transparent colour; whatever must stay light but visible uses
// a near-white instead.
const QColor kPaper(252, 252, 252);
const QColor kRed(204, 24, 30);

QImage WhiteGlyph() {
    QImage img(25, 25, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

QImage DrawFind() {
    QImage img = WhiteGlyph();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Handle towards the lower left, drawn first so the rim covers its end.
    p.setPen(QPen(QColor(72, 72, 72), 4.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 15.5), QPointF(4.0, 21.0));
    p.setPen(QPen(QColor(150, 150, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.0, 15.0), QPointF(4.6, 19.4));
    // Lens: pale blue, lighter towards the upper left.
    const QPointF centre(14.5, 10.0);
    QRadialGradient glass(QPointF(12.5, 8.0), 8.0);
    glass.setColorAt(0.0, QColor(236, 246, 255));
    glass.setColorAt(1.0, QColor(170, 208, 244));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(centre, 6.6, 6.6);
    // Grey rim with a darker outer edge.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(96, 96, 96), 2.6));
    p.drawEllipse(centre, 7.0, 7.0);
    p.setPen(QPen(QColor(176, 176, 176), 1.0));
    p.drawEllipse(centre, 6.9, 6.9);
    // Reflection.
    p.setPen(QPen(QColor(250, 250, 250), 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(centre.x() - 4.2, centre.y() - 4.2, 8.4, 8.4), 100 * 16, 70 * 16);
    return img;
}

// 3 x 5 letters for the PDF band.
void DrawLetters(QImage& img, int x, int y, const QColor& colour) {
    static const char* const kRows[5] = {
        "### ##  ###", "# # # # #  ", "### # # ## ", "#   # # #  ", "#   ##  #  ",
    };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; kRows[r][c]; ++c)
            if (kRows[r][c] == '#') img.setPixelColor(x + c, y + r, colour);
}

QImage DrawPdf() {
    QImage img = WhiteGlyph();
    {
        QPainter p(&img);
        // The page with its top-right corner folded.
        QPainterPath page;
        page.moveTo(4.5, 0.5);
        page.lineTo(15.5, 0.5);
        page.lineTo(20.5, 5.5);
        page.lineTo(20.5, 23.5);
        page.lineTo(4.5, 23.5);
        page.closeSubpath();
        p.setPen(QPen(QColor(110, 110, 110), 1.0));
        p.setBrush(kPaper);
        p.drawPath(page);
        QPainterPath fold;
        fold.moveTo(15.5, 0.5);
        fold.lineTo(15.5, 5.5);
        fold.lineTo(20.5, 5.5);
        fold.closeSubpath();
        p.setBrush(QColor(208, 208, 208));
        p.drawPath(fold);

        // The red curved emblem: a three-lobed loop.
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kRed, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath emblem;
        emblem.moveTo(11.0, 3.5);
        emblem.cubicTo(13.5, 3.5, 12.0, 9.0, 9.0, 13.0);
        emblem.cubicTo(7.0, 15.5, 6.5, 13.0, 10.0, 11.8);
        emblem.cubicTo(13.0, 10.8, 17.0, 10.8, 17.5, 12.2);
        emblem.cubicTo(18.0, 13.6, 15.0, 13.0, 12.5, 10.0);
        emblem.cubicTo(10.5, 7.5, 9.5, 3.5, 11.0, 3.5);
        p.drawPath(emblem);

        // The band along the bottom, wider than the page.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRect(QRect(2, 16, 21, 7));
    }
    DrawLetters(img, 7, 17, QColor(250, 250, 250));
    return img;
}

// The icon at size n, drawn on a 128-unit design.
QImage DrawIcon(int n) {
    QImage img(n, n, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(n / 128.0, n / 128.0);
    const qreal outline = n <= 16 ? 6.0 : n <= 32 ? 4.0 : 3.0;
    const QColor ink(70, 70, 78);

    // Back cover, seen at an angle behind the pages, with its edge showing.
    QPainterPath back;
    back.moveTo(58, 14);
    back.lineTo(114, 6);
    back.lineTo(114, 100);
    back.lineTo(58, 114);
    back.closeSubpath();
    p.setPen(QPen(ink, outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(222, 224, 232));
    p.drawPath(back);

    // Sheets fanning out from the spine, the farthest first, each with a curved top.
    const qreal edges[] = {106, 94, 80};
    for (qreal x : edges) {
        const qreal lift = (x - 58) * 0.16;
        QPainterPath sheet;
        sheet.moveTo(58, 16);
        sheet.quadTo((58 + x) / 2, 4 - lift * 0.2, x, 14 - lift);
        sheet.lineTo(x, 104 - lift * 0.4);
        sheet.quadTo((58 + x) / 2, 104, 58, 112);
        sheet.closeSubpath();
        p.setPen(QPen(n >= 32 ? QColor(150, 152, 160) : ink, outline * (n >= 32 ? 0.6 : 0.8)));
        p.setBrush(QColor(250, 250, 246));
        p.drawPath(sheet);
    }

    // Front cover, swung open towards the viewer.
    QPainterPath front;
    front.moveTo(58, 14);
    front.lineTo(14, 26);
    front.lineTo(14, 124);
    front.lineTo(58, 114);
    front.closeSubpath();
    QLinearGradient face(QPointF(16, 0), QPointF(60, 0));
    face.setColorAt(0.0, QColor(255, 255, 255));
    face.setColorAt(1.0, QColor(236, 238, 242));
    p.setPen(QPen(ink, outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(face);
    p.drawPath(front);
    // The spine where the covers meet.
    p.setPen(QPen(ink, outline * 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(58, 14), QPointF(58, 114));

    // The red at-sign on the front cover, sheared with it.
    p.save();
    p.translate(36, 69);
    p.shear(0, -12.0 / 44.0);
    const qreal w = n <= 16 ? 7.0 : n <= 32 ? 5.5 : 4.5;
    QPen red(QColor(214, 30, 36), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(red);
    p.setBrush(Qt::NoBrush);
    // Inner bowl of the "a".
    p.drawEllipse(QPointF(0, 0), 7.0, 8.5);
    // Stem of the "a", running on into the outer loop.
    QPainterPath loop;
    loop.moveTo(7.0, -9.0);
    loop.lineTo(7.0, 5.0);
    loop.cubicTo(7.0, 11.0, 17.0, 11.0, 17.0, 0.0);
    loop.arcTo(QRectF(-17, -18, 34, 36), 0, 300);
    p.drawPath(loop);
    p.restore();
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

void Put16(QByteArray& out, int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); }
void Put32(QByteArray& out, quint32 v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// One icon image as an uncompressed bitmap: header with the doubled height, the colour
// table (8 bits), the bottom-up pixel rows and the AND mask (1 where transparent).
QByteArray IconBitmap(const QImage& argb, int bits) {
    const int n = argb.width();
    QImage indexed;
    if (bits == 8) {
        QImage opaque(argb.size(), QImage::Format_RGB32);
        opaque.fill(Qt::black);
        QPainter(&opaque).drawImage(0, 0, argb);
        indexed =
            opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    }
    QByteArray out;
    Put32(out, 40);
    Put32(out, n);
    Put32(out, n * 2);
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    const int rowBytes = bits == 8 ? ((n + 3) & ~3) : n * 4;
    const int maskRow = ((n + 31) / 32) * 4;
    Put32(out, rowBytes * n + maskRow * n);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, bits == 8 ? 256 : 0);
    Put32(out, 0);
    if (bits == 8) {
        QVector<QRgb> table = indexed.colorTable();
        table.resize(256);
        for (QRgb c : table) {
            out.append(char(qBlue(c)))
                .append(char(qGreen(c)))
                .append(char(qRed(c)))
                .append(char(0));
        }
    }
    for (int y = n - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < n; ++x) {
            if (bits == 8) {
                row.append(char(indexed.pixelIndex(x, y)));
            } else {
                const QRgb c = argb.pixel(x, y);
                row.append(char(qBlue(c)))
                    .append(char(qGreen(c)))
                    .append(char(qRed(c)))
                    .append(char(qAlpha(c)));
            }
        }
        row.resize(rowBytes, '\0');
        out.append(row);
    }
    for (int y = n - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < n; ++x)
            if (qAlpha(argb.pixel(x, y)) < 128) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

QByteArray IconFile(const std::vector<std::pair<QImage, int>>& images) {
    QByteArray head, body;
    Put16(head, 0);
    Put16(head, 1);
    Put16(head, int(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (const auto& [img, bits] : images) {
        const QByteArray bmp = IconBitmap(img, bits);
        head.append(char(img.width() >= 256 ? 0 : img.width()));
        head.append(char(img.height() >= 256 ? 0 : img.height()));
        head.append(char(0));  // colour count: 0 for 256 and more
        head.append(char(0));
        Put16(head, 1);
        Put16(head, bits);
        Put32(head, bmp.size());
        Put32(head, offset);
        offset += bmp.size();
        body.append(bmp);
    }
    return head + body;
}

bool Save(const QImage& img, const QString& path) {
    if (img.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kodarix_art OUTDIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    bool ok =
        Save(DrawFind().convertToFormat(QImage::Format_RGB888), dir.filePath("glyph_find.png"));
    ok &= Save(DrawPdf().convertToFormat(QImage::Format_RGB888), dir.filePath("glyph_pdf.png"));
    std::vector<std::pair<QImage, int>> ico;
    for (int n : {16, 32}) ico.emplace_back(DrawIcon(n), 8);
    for (int n : {16, 32, 48, 128}) {
        const QImage img = DrawIcon(n);
        ok &= Save(img, dir.filePath(QStringLiteral("mainicon_%1.png").arg(n)));
        ico.emplace_back(img, 32);
    }
    QFile file(dir.filePath("mainicon.ico"));
    if (!file.open(QIODevice::WriteOnly) || file.write(IconFile(ico)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        ok = false;
    }
    return ok ? 0 : 1;
}
