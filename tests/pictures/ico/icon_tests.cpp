#include "drawing.h"
#include "fixture_files.h"
#include "pictures/ico/icon.h"

#include "platform/display.h"
#include "platform/errors.h"

#include <gtest/gtest.h>
#include <QBuffer>

#include <functional>

namespace kx {
namespace {

// ---- building icon files -----------------------------------------------------------------

void Put16(std::string& s, unsigned v) { s += char(v & 0xff), s += char((v >> 8) & 0xff); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xffff), Put16(s, v >> 16); }

using PixelFn = std::function<QRgb(int x, int y)>;  // alpha carried for 32 bits
using MaskFn = std::function<bool(int x, int y)>;   // true = transparent

// An icon image as stored in the file: information header with the doubled height, colour
// table for depths up to 8 (the palette given), colour rows and mask rows, bottom-up.
std::string DibImage(int size, int bits, const std::vector<QRgb>& palette, const PixelFn& pixel,
                     const MaskFn& mask) {
    std::string s;
    Put32(s, 40), Put32(s, size), Put32(s, 2 * size);
    Put16(s, 1), Put16(s, bits);
    Put32(s, 0), Put32(s, 0), Put32(s, 0), Put32(s, 0), Put32(s, 0), Put32(s, 0);
    if (bits <= 8)
        for (int i = 0; i < (1 << bits); ++i) {
            const QRgb c = i < int(palette.size()) ? palette[i] : 0;
            s += char(qBlue(c)), s += char(qGreen(c)), s += char(qRed(c)), s += '\0';
        }
    const int rowBytes = (size * bits + 31) / 32 * 4;
    for (int y = size - 1; y >= 0; --y) {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < size; ++x) {
            const QRgb c = pixel(x, y);
            int index = 0;
            if (bits <= 8)
                for (size_t i = 0; i < palette.size(); ++i)
                    if ((palette[i] & 0xffffff) == (c & 0xffffff)) index = int(i);
            switch (bits) {
                case 1: row[x / 8] |= char(index << (7 - x % 8)); break;
                case 4: row[x / 2] |= char(index << (x % 2 ? 0 : 4)); break;
                case 8: row[x] = char(index); break;
                case 24:
                    row[3 * x] = char(qBlue(c)), row[3 * x + 1] = char(qGreen(c)),
                            row[3 * x + 2] = char(qRed(c));
                    break;
                default:
                    row[4 * x] = char(qBlue(c)), row[4 * x + 1] = char(qGreen(c)),
                            row[4 * x + 2] = char(qRed(c));
                    row[4 * x + 3] = char(qAlpha(c));
            }
        }
        s += row;
    }
    const int maskBytes = (size + 31) / 32 * 4;
    for (int y = size - 1; y >= 0; --y) {
        std::string row(maskBytes, '\0');
        for (int x = 0; x < size; ++x)
            if (mask(x, y)) row[x / 8] |= char(0x80 >> (x % 8));
        s += row;
    }
    return s;
}

struct Entry {
    int width, height, colours, bits;
    std::string data;
};

std::string IconFile(const std::vector<Entry>& entries, int type = 1) {
    std::string s;
    Put16(s, 0), Put16(s, type), Put16(s, unsigned(entries.size()));
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (const Entry& e : entries) {
        s += char(e.width), s += char(e.height), s += char(e.colours), s += '\0';
        Put16(s, 1), Put16(s, e.bits), Put32(s, uint32_t(e.data.size())), Put32(s, offset);
        offset += uint32_t(e.data.size());
    }
    for (const Entry& e : entries) s += e.data;
    return s;
}

Entry Solid(int size, QRgb colour, int bits = 4) {
    return {size, size, bits >= 8 ? 0 : 1 << bits, bits,
            DibImage(
                size, bits, {qRgb(0, 0, 0), colour}, [colour](int, int) { return colour; },
                [](int, int) { return false; })};
}

// Loads and draws on a surface of `background` at (2, 2); returns the surface.
QImage DrawIcon(TIcon& icon, const std::string& bytes, QRgb background = qRgb(0, 200, 0)) {
    TMemoryStream stream(bytes);
    icon.LoadFromStream(stream);
    QImage surface(300, 300, QImage::Format_RGB32);
    surface.fill(background);
    TCanvas canvas(&surface);
    icon.Draw(canvas, {2, 2, 2 + icon.Width(), 2 + icon.Height()});
    return surface;
}

using test::ScreenDepth;

// ---- choosing the image ------------------------------------------------------------------

TEST(IconChoice, ClosestSizeWithinTheDisplaysColours) {
    struct Case {
        const char* name;
        std::vector<TIconDirEntry> entries;  // width, height, colours
        int displayBits;
        size_t want;
    };
    auto E = [](int size, int colours) {
        TIconDirEntry e;
        e.width = e.height = size;
        e.colourCount = colours;
        return e;
    };
    const Case cases[] = {
        {"16 then 32, same colours", {E(16, 16), E(32, 16)}, 32, 1},
        {"32 then 16, same colours", {E(32, 16), E(16, 16)}, 32, 0},
        {"48 then 32", {E(48, 16), E(32, 16)}, 32, 1},
        {"64 then 48: closer and smaller", {E(64, 16), E(48, 16)}, 32, 1},
        {"16 then 48: as far, but above the target", {E(16, 16), E(48, 16)}, 32, 0},
        {"equal entries: the later wins", {E(32, 16), E(32, 16)}, 32, 1},
        {"more colours on a true-colour display", {E(32, 16), E(32, 0)}, 32, 1},
        {"more colours than an 8-bit display shows", {E(32, 16), E(32, 0)}, 8, 0},
        {"16 colours on a 4-bit display", {E(32, 2), E(32, 16)}, 4, 1},
        {"16 colours on a 1-bit display", {E(32, 2), E(32, 16)}, 1, 0},
        {"fewer colours never replace more", {E(32, 16), E(32, 2)}, 32, 0},
        {"the first entry stands even when too colourful", {E(32, 0), E(32, 16)}, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseIconEntry(c.entries, 32, c.displayBits), c.want) << c.name;
}

TEST(IconChoice, DrawsThe32x32ImageInEitherOrder) {
    const Entry small = Solid(16, qRgb(255, 0, 0)), large = Solid(32, qRgb(0, 0, 255));
    for (const auto& file : {IconFile({small, large}), IconFile({large, small})}) {
        TIcon icon;
        const QImage s = DrawIcon(icon, file);
        EXPECT_EQ(icon.Width(), 32);
        EXPECT_EQ(icon.Height(), 32);
        EXPECT_EQ(s.pixel(2, 2), qRgb(0, 0, 255));
        EXPECT_EQ(s.pixel(33, 33), qRgb(0, 0, 255));
        EXPECT_EQ(s.pixel(34, 34), qRgb(0, 200, 0));
    }
}

TEST(IconChoice, An8BitDisplayTakesThe16ColourImage) {
    const Entry colours16 = Solid(32, qRgb(255, 0, 0), 4),
                trueColour = Solid(32, qRgb(0, 0, 255), 24);
    const std::string file = IconFile({colours16, trueColour});
    {
        ScreenDepth depth(8);
        TIcon icon;
        EXPECT_EQ(DrawIcon(icon, file).pixel(10, 10), qRgb(255, 0, 0));
    }
    TIcon icon;
    EXPECT_EQ(DrawIcon(icon, file).pixel(10, 10), qRgb(0, 0, 255));
}

// ---- decoding and drawing ----------------------------------------------------------------

TEST(IconImage, EveryDepthDrawsThroughItsMask) {
    // Left half one colour, right half another; the top four rows and a column are transparent.
    const QRgb a = qRgb(200, 20, 20), b = qRgb(20, 20, 200);
    const auto pixel = [=](int x, int) { return x < 16 ? a : b; };
    const auto mask = [](int x, int y) { return y < 4 || x == 20; };
    for (int bits : {1, 4, 8, 24, 32}) {
        TIcon icon;
        const QRgb opaqueA = bits == 32 ? (a & 0xffffff) : a,
                   opaqueB = bits == 32 ? (b & 0xffffff) : b;
        // A 32-bit image whose alpha bytes are all 0 is drawn through its mask as well.
        const auto colour = [=](int x, int y) { return pixel(x, y) == a ? opaqueA : opaqueB; };
        const QImage s =
            DrawIcon(icon, IconFile({{32, 32, 0, bits, DibImage(32, bits, {a, b}, colour, mask)}}));
        SCOPED_TRACE(bits);
        EXPECT_EQ(s.pixel(2 + 3, 2 + 10), a);
        EXPECT_EQ(s.pixel(2 + 30, 2 + 31), b);
        EXPECT_EQ(s.pixel(2 + 3, 2 + 2), qRgb(0, 200, 0));    // masked rows
        EXPECT_EQ(s.pixel(2 + 20, 2 + 10), qRgb(0, 200, 0));  // masked column
    }
}

TEST(IconImage, AlphaBlendsOverTheBackground) {
    // Row 0 transparent, row 1 half red, the rest opaque red; the mask is ignored.
    const auto pixel = [](int, int y) { return qRgba(255, 0, 0, y == 0 ? 0 : y == 1 ? 128 : 255); };
    TIcon icon;
    const QImage s = DrawIcon(
        icon,
        IconFile({{32, 32, 0, 32, DibImage(32, 32, {}, pixel, [](int, int) { return true; })}}),
        qRgb(0, 0, 255));
    EXPECT_EQ(s.pixel(10, 2), qRgb(0, 0, 255));
    EXPECT_EQ(s.pixel(10, 3), qRgb(128, 0, 127));
    EXPECT_EQ(s.pixel(10, 4), qRgb(255, 0, 0));
}

TEST(IconImage, PngEntryIsDecoded) {
    QImage png(32, 32, QImage::Format_ARGB32);
    png.fill(qRgba(255, 255, 0, 255));
    for (int x = 0; x < 32; ++x) png.setPixel(x, 0, qRgba(0, 0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(png.save(&buffer, "PNG"));
    TIcon icon;
    const QImage s = DrawIcon(
        icon, IconFile({Solid(16, qRgb(255, 0, 0)), {32, 32, 0, 32, bytes.toStdString()}}));
    EXPECT_EQ(s.pixel(5, 2), qRgb(0, 200, 0));
    EXPECT_EQ(s.pixel(5, 3), qRgb(255, 255, 0));
}

TEST(IconImage, TypeZeroIsTheProgramsIcon) {
    TIcon fallback;
    const QImage drawn = DrawIcon(fallback, IconFile({}, 0));
    EXPECT_EQ(fallback.Width(), 32);
    EXPECT_NE(drawn.pixel(2 + 16, 2 + 16), qRgb(0, 200, 0));  // the drawn default

    QImage own(64, 64, QImage::Format_ARGB32);
    own.fill(qRgb(255, 0, 255));
    SetStandardApplicationIcon(own);
    TIcon icon;
    const QImage s = DrawIcon(icon, IconFile({}, 0));
    SetStandardApplicationIcon(QImage());
    EXPECT_EQ(icon.Width(), 32);  // brought to the standard icon size
    EXPECT_EQ(s.pixel(2, 2), qRgb(255, 0, 255));
    EXPECT_EQ(s.pixel(33, 33), qRgb(255, 0, 255));
    EXPECT_EQ(s.pixel(34, 34), qRgb(0, 200, 0));
}

TEST(IconImage, SizeIsTheStandardSizeUntilDecodedAndTransparencyIsFixed) {
    TIcon icon;
    EXPECT_TRUE(icon.Empty());
    EXPECT_EQ(icon.Width(), 0);
    TMemoryStream stream(IconFile({Solid(16, qRgb(255, 0, 0))}));
    icon.LoadFromStream(stream);
    EXPECT_FALSE(icon.Decoded());
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    icon.Decode();
    EXPECT_EQ(icon.Width(), 16);
    icon.SetTransparent(false);
    EXPECT_TRUE(icon.Transparent());
}

TEST(IconImage, AnImageMagickIconShowsTheImageForTheDisplay) {
    // 16 x 16 red and 48 x 48 green with 2 colours, 32 x 32 blue with alpha between them
    // (its top-left 8 x 8 clear, 8 x 8 at (16, 16) half red): see data/magick.txt.
    const std::string file = test::ReadNativeFile(std::string(KODARIX_TEST_DATA) + "/magick.ico");
    TIcon icon;
    const QImage s = DrawIcon(icon, file, qRgb(0, 0, 0));
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(s.pixel(2 + 3, 2 + 3), qRgb(0, 0, 0));
    EXPECT_EQ(s.pixel(2 + 20, 2 + 20), qRgb(128, 0, 0));
    EXPECT_EQ(s.pixel(2 + 28, 2 + 4), qRgb(0, 0, 255));

    ScreenDepth depth(8);  // true colour is out of reach; 48 is as far as 16 but larger
    TIcon palette;
    const QImage p = DrawIcon(palette, file);
    EXPECT_EQ(palette.Width(), 16);
    EXPECT_EQ(p.pixel(2 + 8, 2 + 8), qRgb(255, 0, 0));
    EXPECT_EQ(p.pixel(2 + 16, 2 + 16), qRgb(0, 200, 0));
}

// ---- refused files -----------------------------------------------------------------------

TEST(IconErrors, BadFilesAreRefusedAtLoadOrAtTheFirstDrawing) {
    const std::string good = IconFile({Solid(32, qRgb(255, 0, 0))});
    auto with = [&good](size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    std::string huge;
    Put32(huge, 0x7fffffff);
    const std::string withMask = Solid(32, qRgb(255, 0, 0)).data;
    const std::string noMask = withMask.substr(0, withMask.size() - 128);
    struct Case {
        const char* name;
        std::string bytes;
        bool atLoad;
        const char* message;
    };
    const Case cases[] = {
        {"a cursor", IconFile({Solid(32, qRgb(255, 0, 0))}, 2), true, "Icon image is not valid"},
        {"no images", IconFile({}), true, "Icon image is not valid"},
        {"shorter than the header", std::string("\0\0\1", 3), true, "Stream read error"},
        {"directory past the end", good.substr(0, 12), false, "Icon image is not valid"},
        {"offset past the end", with(6 + 12, huge), false, "Icon image is not valid"},
        {"size past the end", with(6 + 8, huge), false, "Icon image is not valid"},
        {"file cut inside the image", good.substr(0, good.size() - 10), false,
         "Icon image is not valid"},
        {"image without its mask", IconFile({{32, 32, 16, 4, noMask}}), false,
         "Icon image is not valid"},
        {"an unknown depth", with(22 + 14, std::string("\x07\0", 2)), false,
         "Icon image is not valid"},
        {"a compressed image", with(22 + 16, std::string("\x01\0\0\0", 4)), false,
         "Icon image is not valid"},
        {"a colour table over 256", with(22 + 32, std::string("\0\x10\0\0", 4)), false,
         "Icon image is not valid"},
    };
    for (const Case& c : cases) {
        TIcon icon;
        TMemoryStream stream(c.bytes);
        QImage surface(40, 40, QImage::Format_RGB32);
        TCanvas canvas(&surface);
        try {
            icon.LoadFromStream(stream);
            EXPECT_FALSE(c.atLoad) << c.name << ": loaded";
            icon.Draw(canvas, {0, 0, 32, 32});
            ADD_FAILURE() << c.name << ": drawn";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
            EXPECT_EQ(c.atLoad, !icon.Decoded() && icon.Empty()) << c.name;
        }
    }
}

TEST(IconErrors, AFailedDecodingIsTriedAgainAtTheNextDrawing) {
    const std::string good = IconFile({Solid(32, qRgb(255, 0, 0))});
    TIcon icon;
    TMemoryStream stream(good.substr(0, good.size() - 10));
    icon.LoadFromStream(stream);
    QImage surface(40, 40, QImage::Format_RGB32);
    TCanvas canvas(&surface);
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(icon.Draw(canvas, {0, 0, 32, 32}), EInvalidGraphic);
    EXPECT_EQ(icon.Width(), 32);
}

}  // namespace
}  // namespace kx
