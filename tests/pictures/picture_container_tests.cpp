// The registry, the picture container and the picture box logic.
#include "pictures/all/formats.h"
#include "pictures/bmp/bitmap.h"
#include "pictures/ico/icon.h"
#include "pictures/image.h"
#include "pictures/picture.h"
#include "pictures/registry.h"
#include "platform/errors.h"
#include "recording.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::Cp;
using test::TempDir;

// The codecs register at process start, before anything else touches the registry.
[[maybe_unused]] const bool registered = (RegisterPictureFormats(), true);

// Whether another thread finds the canvas locked (its lock is recursive for its holder).
bool LockedElsewhere(TCanvas& canvas) {
    return !std::async(std::launch::async, [&] {
                const bool got = canvas.TryLock();
                if (got) canvas.Unlock();
                return got;
            }).get();
}

// A graphic of a given size and transparency that records how it is drawn.
class TProbe : public TGraphic {
    KX_GRAPHIC_CLASS(TProbe, nullptr)
public:
    void Draw(TCanvas& canvas, const TRect& rect) override {
        drawnInto = rect;
        if (box) sawDrawing = box->Drawing();
        lockedElsewhere = LockedElsewhere(canvas);
        if (fail) throw EInvalidGraphic("draw failed");
    }
    bool Empty() const override { return w == 0 || h == 0; }
    int Width() const override { return w; }
    int Height() const override { return h; }
    void LoadFromStream(TStream& s) override {
        s.ReadRest();
        Progress(this, TProgressStage::psRunning, 50, false, {}, "half");
        Changed(this);
    }
    int w = 10, h = 10;
    bool fail = false;
    const TImage* box = nullptr;
    TRect drawnInto{-1, -1, -1, -1};
    bool sawDrawing = false, lockedElsewhere = false;
};

std::unique_ptr<TProbe> Probe(int w, int h, bool transparent = false) {
    auto p = std::make_unique<TProbe>();
    p->w = w;
    p->h = h;
    p->SetTransparent(transparent);
    return p;
}

// A 24-bit bmp of w x h whose pixel (x, y) is rgb(x, y, 7).
std::string Bmp24(int w, int h) {
    const int stride = (w * 3 + 3) / 4 * 4;
    std::string px(static_cast<size_t>(stride * h), '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = static_cast<size_t>((h - 1 - y) * stride + x * 3);
            px[at] = 7, px[at + 1] = static_cast<char>(y), px[at + 2] = static_cast<char>(x);
        }
    std::string f = "BM";
    auto put32 = [&f](uint32_t v) {
        for (int i = 0; i < 4; ++i) f += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto put16 = [&f](uint32_t v) {
        for (int i = 0; i < 2; ++i) f += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put32(static_cast<uint32_t>(54 + px.size()));
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<uint32_t>(w));
    put32(static_cast<uint32_t>(h));
    put16(1);
    put16(24);
    for (int i = 0; i < 6; ++i) put32(0);
    return f + px;
}

TEST(Registry, RowsInTheOrderOfRegistration) {
    const auto& rows = TFileFormatsList::Instance().Rows();
    ASSERT_GE(rows.size(), 7u);
    const char* want[][3] = {{"wmf", "Metafiles", "TMetafile"},
                             {"emf", "Enhanced Metafiles", "TMetafile"},
                             {"ico", "Icons", "TIcon"},
                             {"bmp", "Bitmaps", "TBitmap"},
                             {"jpeg", "JPEG Image File", "TJPEGImage"},
                             {"jpg", "JPEG Image File", "TJPEGImage"},
                             {"gif", "GIF Image", "TGIFImage"}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(rows[i].extension, want[i][0]);
        EXPECT_EQ(rows[i].description, want[i][1]);
        EXPECT_STREQ(rows[i].graphicClass->name, want[i][2]);
    }
}

TEST(Registry, ExtensionChoosesTheClassOrTheMessage) {
    const struct {
        std::string path;
        const char* wantClass;  // nullptr: refused with the message
        std::string message;
    } cases[] = {
        {"Default.GIF", "TGIFImage", ""},
        {"default.gif", "TGIFImage", ""},
        {"pic.JPG", "TJPEGImage", ""},
        {"pic.jpeg", "TJPEGImage", ""},
        {"base\\Packages\\a.b.gif", "TGIFImage", ""},
        {"x.Bmp", "TBitmap", ""},
        {"Default", nullptr, "Unknown picture file extension (.)"},
        {"Default.png", nullptr, "Unknown picture file extension (.png)"},
        {"Default.PNG", nullptr, "Unknown picture file extension (.PNG)"},
        {"C:\\a.b\\pic", nullptr, "Unknown picture file extension (.)"},
        {"C:pic", nullptr, "Unknown picture file extension (.)"},
        {"a.b:pic", nullptr, "Unknown picture file extension (.)"},
        {"pic.", nullptr, "Unknown picture file extension (.)"},
        {Cp("Рисунок.ГИФ"), nullptr, Cp("Unknown picture file extension (.ГИФ)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const TGraphicClassRef* cls = TFileFormatsList::Instance().FindExt(ExtractFileExt(c.path));
        if (c.wantClass) {
            ASSERT_NE(cls, nullptr);
            EXPECT_STREQ(cls->name, c.wantClass);
            continue;
        }
        EXPECT_EQ(cls, nullptr);
        TPicture picture;
        try {
            picture.LoadFromFile(c.path);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(Registry, LowerCasesInCodePage1251AndTheLastRowWins) {
    class TBase : public TProbe {
        KX_GRAPHIC_CLASS(TBase, nullptr)
    };
    class TDerived : public TBase {
        KX_GRAPHIC_CLASS(TDerived, &TBase::ClassRef())
    };
    TFileFormatsList& list = TFileFormatsList::Instance();
    list.Add(Cp("ТЕСТ"), "first", TProbe::ClassRef());
    list.Add(Cp("тест"), "second", TDerived::ClassRef());
    EXPECT_EQ(list.FindExt(Cp("Тест")), &TDerived::ClassRef());
    list.Remove(TBase::ClassRef());  // removes the derived class's row too
    EXPECT_EQ(list.FindExt(Cp("тЕСТ")), &TProbe::ClassRef());
    list.Remove(TProbe::ClassRef());
    EXPECT_EQ(list.FindExt(Cp("тест")), nullptr);
    EXPECT_NE(list.FindExt("bmp"), nullptr);
}

class PictureTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) { return dir.path() + name; }
    TempDir dir;
};

TEST_F(PictureTest, SuccessfulLoadReplacesTheGraphicAndNotifiesOnce) {
    dir.Write("a.bmp", Bmp24(3, 2));
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    picture.LoadFromFile(Path("a.bmp"));
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_STREQ(picture.Graphic()->ClassType().name, "TBitmap");
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(changes, 1) << "changes raised while loading reach nobody";

    // Changes of the current graphic reach the container.
    picture.Graphic()->Changed(picture.Graphic());
    EXPECT_EQ(changes, 2);
}

TEST_F(PictureTest, FailedLoadKeepsThePreviousGraphicSilently) {
    dir.Write("good.bmp", Bmp24(3, 2));
    dir.Write("bad.bmp", "BX not a bitmap at all");
    dir.Write("short.bmp", "BM");
    dir.Write("pic.png", "anything");
    const struct {
        std::string name;
        std::string message;
    } failures[] = {
        {"bad.bmp", "Bitmap image is not valid"},
        {"short.bmp", "Stream read error"},
        {"pic.png", "Unknown picture file extension (.png)"},
        {"missing.bmp",
         "Cannot open file \"" + Path("missing.bmp") + "\". No such file or directory"},
    };
    TPicture picture;
    picture.LoadFromFile(Path("good.bmp"));
    TGraphic* const before = picture.Graphic();
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        try {
            picture.LoadFromFile(Path(f.name));
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), f.message);
        }
        EXPECT_EQ(picture.Graphic(), before);
        EXPECT_EQ(picture.Width(), 3);
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(before->Width(), 3) << "the kept graphic is still alive";
}

TEST_F(PictureTest, ProgressIsForwardedWhileLoading) {
    TFileFormatsList::Instance().Add("prb", "probe", TProbe::ClassRef());
    dir.Write("p.prb", "x");
    TPicture picture;
    std::vector<std::string> seen;
    picture.SetOnProgress(
        [&](TGraphic*, TProgressStage, int percent, bool, const TRect&, const std::string& m) {
            seen.push_back(std::to_string(percent) + m);
        });
    picture.LoadFromFile(Path("p.prb"));
    TFileFormatsList::Instance().Remove(TProbe::ClassRef());
    EXPECT_EQ(seen, std::vector<std::string>{"50half"});

    // Without a listener the graphic has none (a decoder then skips its progress work); one
    // set or dropped later reaches the current graphic.
    picture.SetOnProgress(nullptr);
    TGraphic& graphic = *picture.Graphic();
    EXPECT_FALSE(graphic.OnProgress);
    picture.SetOnProgress(
        [&](TGraphic*, TProgressStage, int percent, bool, const TRect&, const std::string& m) {
            seen.push_back(std::to_string(percent) + m);
        });
    graphic.Progress(&graphic, TProgressStage::psEnding, 100, false, {}, "end");
    EXPECT_EQ(seen, (std::vector<std::string>{"50half", "100end"}));
    TPicture quiet;
    quiet.Assign(Probe(4, 4));
    EXPECT_FALSE(quiet.Graphic()->OnProgress);
}

TEST(Picture, ClearEmptiesAndNotifies) {
    TPicture picture;
    picture.Assign(Probe(4, 4));
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    picture.Clear();
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    EXPECT_EQ(changes, 1);
}

TEST(Image, OpacityFollowsCoverageAndTransparency) {
    const struct {
        const char* name;
        int pictureW, pictureH;
        bool transparent;
        bool wantOpaque;
    } cases[] = {
        {"exactly the box", 10, 8, false, true},
        {"larger than the box", 30, 20, false, true},
        {"one column short", 9, 8, false, false},
        {"one row short", 10, 7, false, false},
        {"transparent flag is reset by the box", 10, 8, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TImage box;
        box.SetBounds(5, 5, 10, 8);
        std::vector<bool> erase;
        box.OnInvalidate = [&](bool e) { erase.push_back(e); };
        auto probe = Probe(c.pictureW, c.pictureH, c.transparent);
        TProbe* p = probe.get();
        box.Picture().Assign(std::move(probe));
        EXPECT_FALSE(p->Transparent());
        EXPECT_EQ(box.Opaque(), c.wantOpaque);
        ASSERT_FALSE(erase.empty());
        EXPECT_EQ(erase.back(), !c.wantOpaque);
    }
}

TEST(Image, GrowingTheBoxPastItsPictureEndsOpacity) {
    TImage box;
    box.SetBounds(0, 0, 10, 10);
    box.Picture().Assign(Probe(10, 10));
    ASSERT_TRUE(box.Opaque());
    box.SetBounds(0, 0, 11, 10);
    EXPECT_FALSE(box.Opaque());
    box.SetBounds(3, 3, 10, 10);
    EXPECT_TRUE(box.Opaque());
}

TEST(Image, IconIsNeverOpaqueAndAnEmptyBoxIsNot) {
    TImage box;
    box.SetBounds(0, 0, 1, 1);
    box.Picture().Assign(TIcon::ClassRef().create());
    EXPECT_TRUE(box.Picture().Graphic()->Transparent());
    EXPECT_FALSE(box.Opaque());

    box.Picture().Assign(Probe(5, 5));
    EXPECT_TRUE(box.Opaque());
    box.Picture().Clear();
    EXPECT_FALSE(box.Opaque());
}

TEST(Image, PaintsAtNaturalSizeFromTheTopLeftCutAtTheBox) {
    TempDir dir;
    dir.Write("small.bmp", Bmp24(3, 2));
    dir.Write("large.bmp", Bmp24(40, 30));
    const struct {
        const char* file;
        int coveredW, coveredH;
    } cases[] = {{"small.bmp", 3, 2}, {"large.bmp", 6, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TImage box;
        box.SetBounds(2, 3, 6, 4);
        box.Picture().LoadFromFile(dir.path() + c.file);
        QImage surface(12, 10, QImage::Format_RGB32);
        surface.fill(0xff123456);
        TCanvas canvas(&surface);
        canvas.SetOrigin(2, 3);
        canvas.SetClip(Bounds(2, 3, 6, 4));
        box.Paint(canvas);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                const int bx = x - 2, by = y - 3;
                const bool inPicture = bx >= 0 && by >= 0 && bx < c.coveredW && by < c.coveredH;
                const QRgb want = inPicture ? qRgb(bx, by, 7) : 0xff123456;
                ASSERT_EQ(surface.pixel(x, y), want) << "at " << x << "," << y;
            }
    }
}

TEST(Image, PaintLocksTheCanvasSetsDrawingAndRestoresOnError) {
    TImage box;
    box.SetBounds(0, 0, 20, 20);
    auto probe = Probe(7, 5);
    TProbe* p = probe.get();
    p->box = &box;
    p->fail = true;
    box.Picture().Assign(std::move(probe));
    int invalidations = 0;
    box.OnInvalidate = [&](bool) { ++invalidations; };
    QImage surface(20, 20, QImage::Format_RGB32);
    TCanvas canvas(&surface);
    EXPECT_THROW(box.Paint(canvas), EInvalidGraphic);
    EXPECT_EQ(p->drawnInto, (TRect{0, 0, 7, 5}));
    EXPECT_TRUE(p->sawDrawing);
    EXPECT_TRUE(p->lockedElsewhere);
    EXPECT_FALSE(box.Drawing());
    EXPECT_FALSE(LockedElsewhere(canvas)) << "the lock is given back after the error";
    EXPECT_EQ(invalidations, 0) << "painting does not ask for another paint";
}

}  // namespace
}  // namespace kx
