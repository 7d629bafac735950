#include "fixture_files.h"
#include "pictures/metafile/metafile.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace kx {
namespace {

void Put16(std::string& s, unsigned v) { s += char(v & 0xff), s += char((v >> 8) & 0xff); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xffff), Put16(s, v >> 16); }

constexpr QRgb kBackground = qRgb(0, 255, 255);
constexpr uint32_t kRed = 0x0000ff, kBlue = 0xff0000;  // colour references: 0x00BBGGRR

// A 2 x 2 bitmap (red, green / blue, white from the top), bottom-up, 24 bits.
std::string Dib2x2() {
    std::string s;
    Put32(s, 40), Put32(s, 2), Put32(s, 2), Put16(s, 1), Put16(s, 24);
    for (int i = 0; i < 6; ++i) Put32(s, 0);
    s += std::string(
        "\xff\0\0"
        "\xff\xff\xff"
        "\0\0",
        8);  // bottom row: blue, white, padding
    s += std::string(
        "\0\0\xff"
        "\0\xff\0"
        "\0\0",
        8);  // top row: red, green, padding
    return s;
}

// ---- enhanced metafiles ------------------------------------------------------------------

// Records after a header whose frame is 25 mm square on a reference device of 4 pixels per
// millimetre, so that the frame is 100 device pixels across and the picture 100 x 100.
class Emf {
public:
    Emf& R(uint32_t type, std::initializer_list<int32_t> params) {
        std::string body;
        for (int32_t v : params) Put32(body, uint32_t(v));
        return Raw(type, body);
    }
    Emf& Raw(uint32_t type, const std::string& body) {
        Put32(records_, type), Put32(records_, uint32_t(8 + body.size()));
        records_ += body;
        ++count_;
        return *this;
    }
    std::string Bytes(int frameRight = 2500, int frameBottom = 2500) const {
        std::string eof;
        Put32(eof, 14), Put32(eof, 20), Put32(eof, 0), Put32(eof, 16), Put32(eof, 20);
        std::string h;
        Put32(h, 1), Put32(h, 108);
        for (int v : {0, 0, 99, 99, 0, 0, frameRight, frameBottom}) Put32(h, uint32_t(v));
        Put32(h, 0x464D4520), Put32(h, 0x10000);
        Put32(h, uint32_t(108 + records_.size() + eof.size())), Put32(h, uint32_t(count_ + 2));
        Put16(h, 16), Put16(h, 0);              // handles
        Put32(h, 0), Put32(h, 0), Put32(h, 0);  // description, palette
        Put32(h, 1000), Put32(h, 1000);         // device pixels
        Put32(h, 250), Put32(h, 250);           // device millimetres
        Put32(h, 0), Put32(h, 0), Put32(h, 0);  // pixel format, OpenGL
        Put32(h, 250000), Put32(h, 250000);     // device micrometres
        return h + records_ + eof;
    }

private:
    std::string records_;
    int count_ = 0;
};

enum : uint32_t {
    EMR_POLYGON = 3,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_MOVETOEX = 27,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_PIE = 47,
    EMR_LINETO = 54,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYGON16 = 86,
    EMR_POLYPOLYGON16 = 91,
};
constexpr int32_t kNullPen = int32_t(0x80000008);

// Red brush in slot 1 and no pen.
Emf RedFill() {
    Emf e;
    e.R(EMR_CREATEBRUSHINDIRECT, {1, 0, kRed, 0})
        .R(EMR_SELECTOBJECT, {1})
        .R(EMR_SELECTOBJECT, {kNullPen});
    return e;
}

std::string Float(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    std::string s;
    Put32(s, v);
    return s;
}

// Loads and draws at (10, 10) on a surface of kBackground, at least 140 x 140.
QImage Draw(const std::string& bytes, TMetafile* out = nullptr) {
    TMetafile local;
    TMetafile& m = out ? *out : local;
    TMemoryStream stream(bytes);
    m.LoadFromStream(stream);
    QImage surface(std::max(140, m.Width() + 20), std::max(140, m.Height() + 20),
                   QImage::Format_RGB32);
    surface.fill(kBackground);
    TCanvas canvas(&surface);
    canvas.SetOrigin(10, 10);
    m.Draw(canvas, {0, 0, m.Width(), m.Height()});
    return surface;
}

struct Probe {
    int x, y;  // inside the picture, before the drawing's offset of (10, 10)
    QRgb want;
};

void ExpectPixels(const QImage& s, std::initializer_list<Probe> probes, const char* name) {
    for (const Probe& p : probes)
        EXPECT_EQ(s.pixel(10 + p.x, 10 + p.y), p.want)
            << name << " at (" << p.x << ", " << p.y << ")";
}

TEST(EnhancedMetafile, RecordsDrawWhereTheyShould) {
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), bg = kBackground;
    std::string dib = Dib2x2();
    std::string stretch;  // 2 x 2 bitmap onto (10, 10)-(50, 50)
    for (int32_t v : {0, 0, 0, 0, 10, 10, 0, 0, 2, 2, 80, 40, 120, int32_t(dib.size() - 40), 0,
                      0x00CC0020, 40, 40})
        Put32(stretch, uint32_t(v));
    stretch += dib;
    std::string world;  // move everything 40 right
    for (float f : {1.f, 0.f, 0.f, 1.f, 40.f, 0.f}) world += Float(f);

    struct Case {
        const char* name;
        Emf emf;
        std::initializer_list<Probe> probes;
    };
    const Case cases[] = {
        {"rectangle",
         RedFill().R(EMR_RECTANGLE, {10, 10, 50, 50}),
         {{30, 30, red}, {60, 30, bg}, {5, 5, bg}}},
        {"anisotropic mapping",
         RedFill()
             .R(EMR_SETMAPMODE, {8})
             .R(EMR_SETWINDOWEXTEX, {1000, 1000})
             .R(EMR_SETVIEWPORTEXTEX, {100, 100})
             .R(EMR_SETWINDOWORGEX, {-200, 0})
             .R(EMR_RECTANGLE, {100, 100, 300, 300}),
         {{35, 15, red}, {15, 15, bg}, {60, 15, bg}}},
        {"metric mapping, y upwards",  // 0.1 mm units: 10 units are 4 pixels
         RedFill().R(EMR_SETMAPMODE, {2}).R(EMR_RECTANGLE, {50, -50, 100, -100}),
         {{30, 30, red}, {10, 10, bg}}},
        {"world transform",
         RedFill().Raw(EMR_SETWORLDTRANSFORM, world).R(EMR_RECTANGLE, {0, 0, 20, 20}),
         {{50, 10, red}, {10, 10, bg}}},
        {"ellipse",
         RedFill().R(EMR_ELLIPSE, {10, 10, 90, 90}),
         {{50, 50, red}, {15, 15, bg}, {50, 12, red}}},
        {"pie: the upper right quarter",
         RedFill().R(EMR_PIE, {10, 10, 90, 90, 90, 50, 50, 10}),
         {{60, 40, red}, {40, 40, bg}, {60, 60, bg}}},
        {"16-bit polygon",
         RedFill().Raw(EMR_POLYGON16,
                       [] {
                           std::string b(16, '\0');
                           Put32(b, 3);
                           for (int v : {10, 10, 90, 10, 10, 90}) Put16(b, unsigned(v));
                           return b;
                       }()),
         {{20, 20, red}, {80, 80, bg}}},
        {"poly-polygon with a hole (alternate filling)",
         RedFill().Raw(
             EMR_POLYPOLYGON16,
             [] {
                 std::string b(16, '\0');
                 Put32(b, 2), Put32(b, 8), Put32(b, 4), Put32(b, 4);
                 for (int v : {10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70, 30, 70})
                     Put16(b, unsigned(v));
                 return b;
             }()),
         {{20, 20, red}, {50, 50, bg}}},
        {"pen outline around a hollow brush",
         Emf()
             .R(EMR_CREATEPEN, {1, 0, 5, 0, kBlue})
             .R(EMR_SELECTOBJECT, {1})
             .R(EMR_SELECTOBJECT, {int32_t(0x80000005)})
             .R(EMR_RECTANGLE, {20, 20, 80, 80}),
         {{20, 50, blue}, {50, 50, bg}, {50, 20, blue}}},
        {"path filled",
         RedFill()
             .R(EMR_BEGINPATH, {})
             .R(EMR_MOVETOEX, {10, 10})
             .R(EMR_LINETO, {90, 10})
             .R(EMR_LINETO, {90, 90})
             .R(EMR_CLOSEFIGURE, {})
             .R(EMR_ENDPATH, {})
             .R(EMR_FILLPATH, {0, 0, 0, 0}),
         {{80, 20, red}, {20, 80, bg}}},
        {"save and restore the brush",
         RedFill()
             .R(EMR_SAVEDC, {})
             .R(EMR_CREATEBRUSHINDIRECT, {2, 0, kBlue, 0})
             .R(EMR_SELECTOBJECT, {2})
             .R(EMR_RESTOREDC, {-1})
             .R(EMR_RECTANGLE, {10, 10, 50, 50}),
         {{30, 30, red}}},
        {"a deleted brush stays selected",
         RedFill().R(EMR_DELETEOBJECT, {1}).R(EMR_RECTANGLE, {10, 10, 50, 50}),
         {{30, 30, red}}},
        {"clip rectangle",
         RedFill().R(EMR_INTERSECTCLIPRECT, {0, 0, 20, 100}).R(EMR_RECTANGLE, {10, 10, 50, 50}),
         {{15, 30, red}, {30, 30, bg}}},
        {"stretched bitmap",
         Emf().Raw(EMR_STRETCHDIBITS, stretch),
         {{15, 15, red},
          {45, 15, qRgb(0, 255, 0)},
          {15, 45, blue},
          {45, 45, qRgb(255, 255, 255)},
          {55, 55, bg}}},
        {"unknown records are skipped",
         RedFill().R(250, {1, 2, 3}).R(EMR_RECTANGLE, {10, 10, 50, 50}),
         {{30, 30, red}}},
        {"a count beyond its record ends playback",
         RedFill()
             .R(EMR_RECTANGLE, {10, 10, 50, 50})
             .R(EMR_POLYGON, {0, 0, 0, 0, 1000, 60, 60, 90, 60, 90, 90})
             .R(EMR_RECTANGLE, {60, 60, 90, 90}),
         {{30, 30, red}, {75, 75, bg}}},
        {"a point beyond any surface",
         RedFill().R(EMR_POLYGON, {0, 0, 0, 0, 3, 10, 10, INT32_MAX, 10, 10, INT32_MAX}),
         {{20, 20, red}}},
    };
    for (const Case& c : cases) ExpectPixels(Draw(c.emf.Bytes()), c.probes, c.name);
}

TEST(EnhancedMetafile, SizeComesFromTheFrameAndTheReferenceDevice) {
    TMetafile m;
    Draw(Emf().Bytes(5080, 1270), &m);
    EXPECT_TRUE(m.Enhanced());
    EXPECT_EQ(m.MMWidth(), 5080);
    EXPECT_EQ(m.MMHeight(), 1270);
    EXPECT_EQ(m.Width(), 203);  // 50.8 mm at 4 pixels per millimetre, rounded
    EXPECT_EQ(m.Height(), 51);
    m.SetTransparent(false);
    EXPECT_TRUE(m.Transparent());
}

TEST(EnhancedMetafile, ScaledIntoTheRectangleLessOnePixel) {
    // A frame-filling rectangle with the default black pen, drawn into 50 x 50, has its
    // outline on columns and rows 0 and 48: the last ones stay as they were.
    TMetafile m;
    TMemoryStream stream(Emf()
                             .R(EMR_CREATEBRUSHINDIRECT, {1, 0, kRed, 0})
                             .R(EMR_SELECTOBJECT, {1})
                             .R(EMR_RECTANGLE, {0, 0, 100, 100})
                             .Bytes());
    m.LoadFromStream(stream);
    QImage surface(60, 60, QImage::Format_RGB32);
    surface.fill(kBackground);
    TCanvas canvas(&surface);
    m.Draw(canvas, {0, 0, 50, 50});
    EXPECT_EQ(surface.pixel(0, 20), qRgb(0, 0, 0));
    EXPECT_EQ(surface.pixel(20, 20), qRgb(255, 0, 0));
    EXPECT_EQ(surface.pixel(48, 20), qRgb(0, 0, 0));
    EXPECT_EQ(surface.pixel(20, 48), qRgb(0, 0, 0));
    EXPECT_EQ(surface.pixel(49, 20), kBackground);
    EXPECT_EQ(surface.pixel(20, 49), kBackground);
}

// ---- placeable Windows metafiles ---------------------------------------------------------

class Wmf {
public:
    Wmf& R(uint16_t fn, std::initializer_list<int> words) {
        Put32(records_, uint32_t(3 + words.size()));
        Put16(records_, fn);
        for (int w : words) Put16(records_, unsigned(w));
        return *this;
    }
    // Placeable header with the given box and units per inch; `spoil` breaks the key or checksum.
    std::string Bytes(int right = 1440, int bottom = 1440, int inch = 1440, int spoil = 0,
                      int objects = 4) const {
        std::string h;
        Put32(h, spoil == 1 ? 0x9AC6CDD6 : 0x9AC6CDD7);
        for (int v : {0, 0, 0, right, bottom, inch, 0, 0}) Put16(h, unsigned(v));
        uint16_t check = 0;
        for (size_t i = 0; i < 20; i += 2)
            check ^= uint16_t(uint8_t(h[i]) | uint8_t(h[i + 1]) << 8);
        Put16(h, check ^ (spoil == 2 ? 1 : 0));
        std::string body = records_;
        Put32(body, 3), Put16(body, 0);
        Put16(h, 1), Put16(h, 9), Put16(h, 0x300), Put32(h, uint32_t(9 + body.size() / 2)),
            Put16(h, unsigned(objects));
        Put32(h, 0), Put16(h, 0);
        return h + body;
    }

private:
    std::string records_;
};

enum : uint16_t {
    META_SAVEDC = 0x001E,
    META_RESTOREDC = 0x0127,
    META_SELECTOBJECT = 0x012D,
    META_DELETEOBJECT = 0x01F0,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTEXT = 0x020E,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_ROUNDRECT = 0x061C,
    META_CHORD = 0x0830,
    META_INTERSECTCLIPRECT = 0x0416,
    META_DIBSTRETCHBLT = 0x0B41,
};

// A red brush in slot 0 and a null pen in slot 1, both selected.
Wmf WmfRedFill() {
    Wmf w;
    w.R(META_CREATEBRUSHINDIRECT, {0, 0xff, 0, 0}).R(META_SELECTOBJECT, {0});
    w.R(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0}).R(META_SELECTOBJECT, {1});
    return w;
}

TEST(PlaceableMetafile, SizeFollowsTheBoxAndUnitsPerInch) {
    struct Case {
        int right, bottom, inch;
        int mmWidth, mmHeight, width, height;
    };
    const Case cases[] = {
        {1440, 720, 1440, 2540, 1270, 96, 48},
        {96, 48, 0, 2540, 1270, 96, 48},  // 0 units per inch taken as 96
        {100, 1, 1000, 254, 3, 10, 0},    // 9.6 and 0.1 pixels, rounded
        {0, 0, 1440, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TMetafile m;
        TMemoryStream stream(Wmf().Bytes(c.right, c.bottom, c.inch));
        m.LoadFromStream(stream);
        EXPECT_FALSE(m.Enhanced());
        EXPECT_EQ(m.Inch(), c.inch ? c.inch : 96);
        EXPECT_EQ(m.MMWidth(), c.mmWidth) << c.right;
        EXPECT_EQ(m.MMHeight(), c.mmHeight) << c.bottom;
        EXPECT_EQ(m.Width(), c.width) << c.right << " / " << c.inch;
        EXPECT_EQ(m.Height(), c.height) << c.bottom << " / " << c.inch;
    }
}

TEST(PlaceableMetafile, RecordsDrawWhereTheyShould) {
    // The box is 1440 units, one inch: 96 pixels; a unit is 1/15 pixel.
    const QRgb red = qRgb(255, 0, 0), bg = kBackground;
    std::string stretch;
    std::string dib = Dib2x2();
    struct Case {
        const char* name;
        Wmf wmf;
        std::initializer_list<Probe> probes;
    };
    const Case cases[] = {
        {"rectangle (parameters in reverse)",
         WmfRedFill().R(META_RECTANGLE, {750, 750, 150, 150}),
         {{30, 30, red}, {55, 30, bg}, {5, 5, bg}}},
        {"own window replaces the box",
         WmfRedFill()
             .R(META_SETWINDOWORG, {0, -100})
             .R(META_SETWINDOWEXT, {200, 200})
             .R(META_RECTANGLE, {50, 0, 0, -100}),
         {{20, 20, red}, {60, 20, bg}, {20, 60, bg}}},
        {"viewport records do not move the picture",
         WmfRedFill().R(META_SETVIEWPORTEXT, {5, 5}).R(META_RECTANGLE, {750, 750, 150, 150}),
         {{30, 30, red}}},
        {"ellipse",
         WmfRedFill().R(META_ELLIPSE, {1350, 1350, 90, 90}),
         {{48, 48, red}, {8, 8, bg}}},
        {"rounded rectangle",
         WmfRedFill().R(META_ROUNDRECT, {600, 600, 1350, 1350, 90, 90}),
         {{48, 48, red}, {7, 7, bg}, {7, 48, red}}},
        {"chord: the half above the line",
         WmfRedFill().R(META_CHORD, {720, 90, 720, 1350, 1350, 1350, 90, 90}),
         {{48, 30, red}, {48, 70, bg}}},
        {"polygon",
         WmfRedFill().R(META_POLYGON, {3, 150, 150, 1350, 150, 150, 1350}),
         {{20, 20, red}, {80, 80, bg}}},
        {"slots are reused after deletion",
         WmfRedFill()
             .R(META_DELETEOBJECT, {0})
             .R(META_CREATEBRUSHINDIRECT, {0, 0xff0000 & 0xffff, 0xff, 0})
             .R(META_SELECTOBJECT, {0})
             .R(META_RECTANGLE, {750, 750, 150, 150}),
         {{30, 30, qRgb(0, 0, 255)}}},
        {"save and restore the clip",
         WmfRedFill()
             .R(META_SAVEDC, {})
             .R(META_INTERSECTCLIPRECT, {1, 1, 0, 0})
             .R(META_RESTOREDC, {-1})
             .R(META_RECTANGLE, {750, 750, 150, 150}),
         {{30, 30, red}}},
        {"clip rectangle",
         WmfRedFill()
             .R(META_INTERSECTCLIPRECT, {1440, 300, 0, 0})
             .R(META_RECTANGLE, {750, 750, 150, 150}),
         {{15, 30, red}, {30, 30, bg}}},
        {"a polygon count beyond its record ends playback",
         WmfRedFill()
             .R(META_POLYGON, {200, 150, 150, 1350, 150})
             .R(META_RECTANGLE, {750, 750, 150, 150}),
         {{30, 30, bg}}},
    };
    for (const Case& c : cases) ExpectPixels(Draw(c.wmf.Bytes()), c.probes, c.name);

    // A bitmap stretched over (150, 150)-(750, 750): params in reverse, then the bitmap.
    std::string bytes = WmfRedFill().Bytes();
    std::string record;
    Put32(record, uint32_t(3 + 10 + dib.size() / 2));
    Put16(record, META_DIBSTRETCHBLT);
    for (int v : {0x0020, 0x00CC, 2, 2, 0, 0, 600, 600, 150, 150}) Put16(record, unsigned(v));
    record += dib;
    bytes.insert(bytes.size() - 6, record);
    ExpectPixels(
        Draw(bytes),
        {{15, 15, red}, {45, 15, qRgb(0, 255, 0)}, {15, 45, qRgb(0, 0, 255)}, {55, 55, bg}},
        "stretched bitmap");
}

// ---- text ------------------------------------------------------------------------------

TEST(MetafileText, GlyphsLandWhereTheRecordsPutThem) {
    // Only where the ink lands, as fonts differ between machines: "HH" in a bold font
    // 40 pixels high; the picture starts at (10, 10) of the surface.
    std::string font;  // slot 2
    for (int32_t v : {2, -40, 0, 0, 0, 700}) Put32(font, uint32_t(v));
    font += std::string(4 + 4, '\0');
    font += std::string("S\0a\0n\0s\0", 8) + std::string(56, '\0');
    auto emfText = [&font](uint32_t type, int32_t x, const std::string& chars, int align) {
        std::string text;  // reference point, 2 characters, string at 76, no options, no advances
        for (int32_t v : {0, 0, 0, 0, 1, 0, 0, x, 10, 2, 76, 0, 0, 0, 0, 0, 0})
            Put32(text, uint32_t(v));
        text += chars;
        return Emf()
            .R(EMR_SETBKMODE, {1})
            .R(22, {align})
            .Raw(EMR_EXTCREATEFONTINDIRECTW, font)
            .R(EMR_SELECTOBJECT, {2})
            .Raw(type, text)
            .Bytes();
    };
    auto wmfText = [](uint16_t fn, std::initializer_list<int> words) {
        // 600 units of 1/15 pixel: 40 pixels; the face name "Sans" in bytes
        return Wmf()
            .R(0x02FB, {-600, 0, 0, 0, 700, 0, 0, 0, 0, 0x6153, 0x736e, 0, 0})
            .R(0x012D, {0})
            .R(0x0102, {1})
            .R(fn, words)
            .Bytes();
    };
    struct Case {
        const char* name;
        std::string bytes;
        TRect box;    // all ink inside, surface coordinates
        int inkFrom;  // some ink at this column or right of it
    };
    const Case cases[] = {
        {"wide, from the top left at (30, 10)",
         emfText(EMR_EXTTEXTOUTW, 30, std::string("H\0H\0", 4), 0),
         {38, 18, 135, 70},
         80},
        {"ASCII, right aligned at (90, 10)",
         emfText(83, 90, std::string("HH\0\0", 4), 2),
         {25, 18, 102, 70},
         90},
        {"Windows metafile text at (10, 20)",
         wmfText(0x0521, {2, 0x4848, 300, 150}),
         {18, 28, 110, 82},
         60},
        {"Windows metafile text at (10, 20), advances of 60 pixels",
         wmfText(0x0A32, {300, 150, 2, 0, 0x4848, 900, 900}),
         {18, 28, 125, 82},
         100},
    };
    for (const Case& c : cases) {
        const QImage s = Draw(c.bytes);
        int inside = 0, outside = 0, right = 0;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) {
                if (s.pixel(x, y) == kBackground) continue;
                const bool in =
                    x >= c.box.Left && x < c.box.Right && y >= c.box.Top && y < c.box.Bottom;
                (in ? inside : outside)++;
                if (x >= c.inkFrom) ++right;
            }
        EXPECT_GT(inside, 20) << c.name;
        EXPECT_EQ(outside, 0) << c.name;
        EXPECT_GT(right, 0) << c.name;
    }
}

// ---- refused files -----------------------------------------------------------------------

TEST(MetafileErrors, WhatIsNeitherKindIsRefused) {
    std::string emf = RedFill().R(EMR_RECTANGLE, {10, 10, 50, 50}).Bytes();
    auto patched = [](std::string s, size_t at, uint32_t v) {
        std::string b;
        Put32(b, v);
        s.replace(at, 4, b);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", "", "Metafile is not valid"},
        {"wrong key", Wmf().Bytes(1440, 1440, 1440, 1), "Metafile is not valid"},
        {"wrong checksum", Wmf().Bytes(1440, 1440, 1440, 2), "Metafile is not valid"},
        {"placeable header without records", Wmf().Bytes().substr(0, 22), "Metafile is not valid"},
        {"records without their standard header",
         Wmf().Bytes().substr(0, 22) + std::string(18, '\0'), "Metafile is not valid"},
        {"a box turned inside out", Wmf().Bytes(-10, 1440), "Metafile is not valid"},
        {"a bitmap file", "BM" + std::string(200, '\0'), "Metafile is not valid"},
        {"enhanced, total below its header", patched(emf, 48, 99), "Metafile is not valid"},
        {"enhanced, total beyond the file", patched(emf, 48, 0x7fffff00), "Stream read error"},
        {"enhanced, cut short", emf.substr(0, emf.size() - 4), "Stream read error"},
        {"enhanced, no reference device", patched(emf, 80, 0), "Metafile is not valid"},
        {"enhanced, frame turned inside out", patched(emf, 32, uint32_t(-5)),
         "Metafile is not valid"},
        {"enhanced, header record larger than the file", patched(emf, 4, 4096),
         "Metafile is not valid"},
        {"enhanced header of exactly 100 bytes", emf.substr(0, 100), "Metafile is not valid"},
    };
    for (const Case& c : cases) {
        TMetafile m;
        TMemoryStream stream(c.bytes);
        try {
            m.LoadFromStream(stream);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
        EXPECT_TRUE(m.Empty()) << c.name;
    }
}

// ---- files written by LibreOffice --------------------------------------------------------

// drawing.svg, converted with `soffice --headless --convert-to emf|wmf drawing.svg` (Draw 7.4):
// a grey page with a red rectangle, a blue ellipse, a green triangle, a black outlined box, a
// 2 x 2 magenta/yellow bitmap and the text "Ab". Points are in the SVG's 192 x 96 units.
TEST(MetafileFiles, LibreOfficeDrawingsShowTheirShapes) {
    const QRgb grey = qRgb(0xe0, 0xe0, 0xe0), magenta = qRgb(255, 0, 255),
               yellow = qRgb(255, 255, 0);
    struct Point {
        int x, y;
        QRgb want;
        const char* what;
    };
    const Point points[] = {
        {36, 26, qRgb(255, 0, 0), "rectangle"},  {110, 26, qRgb(0, 0, 255), "ellipse"},
        {40, 80, qRgb(0, 0xc0, 0), "triangle"},  {104, 60, qRgb(0, 0, 0), "outline"},
        {104, 72, grey, "inside the outline"},   {76, 50, grey, "page"},
        {156, 16, magenta, "bitmap top left"},   {172, 16, yellow, "bitmap top right"},
        {156, 32, yellow, "bitmap bottom left"}, {172, 32, magenta, "bitmap bottom right"},
    };
    for (const char* name : {"drawing.emf", "drawing.wmf"}) {
        SCOPED_TRACE(name);
        TMetafile m;
        const QImage s =
            Draw(test::ReadNativeFile(std::string(KODARIX_TEST_DATA) + "/" + name), &m);
        ASSERT_GT(m.Width(), 170);
        ASSERT_GT(m.Height(), 80);
        for (const Point& p : points)
            EXPECT_EQ(s.pixel(10 + p.x * m.Width() / 192, 10 + p.y * m.Height() / 96), p.want)
                << p.what;
        EXPECT_EQ(s.pixel(10 + m.Width(), 40), kBackground) << "right of the picture";
        EXPECT_EQ(s.pixel(5, 5), kBackground) << "outside the picture";
    }
}

}  // namespace
}  // namespace kx
