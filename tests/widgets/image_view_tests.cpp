// The picture box on screen: the picture at its natural size from the top-left corner, cut
// at the box's edges, the parent's background everywhere else, paint errors reported once.
#include "pictures/bmp/bitmap.h"
#include "pictures/ico/icon.h"
#include "pictures/ico/icon_writer.h"
#include "pictures/jpeg/jpeg.h"
#include "platform/errors.h"
#include "recording.h"
#include "widgets/image_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPalette>

#include <functional>

namespace kx {
namespace {

constexpr QRgb kParent = 0xff336699;

std::unique_ptr<TBitmap> Solid(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(img);
    return bitmap;
}

class Failing : public TGraphic {
    KX_GRAPHIC_CLASS(Failing, nullptr)
public:
    explicit Failing(bool everyPixel = false) : everyPixel_(everyPixel) {}
    void Draw(TCanvas&, const TRect&) override { throw EInvalidGraphic("broken picture"); }
    bool PaintsEveryPixel() const override { return everyPixel_; }
    bool Empty() const override { return false; }
    int Width() const override { return 4; }
    int Height() const override { return 4; }
    void LoadFromStream(TStream&) override {}

private:
    bool everyPixel_;
};

struct Box {
    Box() : view(&parent) {
        parent.resize(60, 50);
        QPalette p = parent.palette();
        p.setColor(QPalette::Window, QColor::fromRgb(kParent));
        parent.setPalette(p);
        parent.setAutoFillBackground(true);
        view.setGeometry(5, 5, 40, 30);
    }
    QImage Shot() { return parent.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QWidget parent;
    TImageView view;
};

TEST(ImageView, DrawsAtNaturalSizeFromTheCornerAndCutsAtTheEdges) {
    Box box;
    box.view.Picture().Assign(Solid(10, 8, 0xffff0000));
    EXPECT_FALSE(box.view.Image().Opaque()) << "a small picture leaves the parent showing";
    QImage shot = box.Shot();
    EXPECT_EQ(shot.pixel(5, 5), 0xffff0000u) << "top-left corner of the box";
    EXPECT_EQ(shot.pixel(14, 12), 0xffff0000u) << "last pixel of the picture";
    EXPECT_EQ(shot.pixel(15, 5), kParent) << "right of the picture";
    EXPECT_EQ(shot.pixel(5, 13), kParent) << "below the picture";
    EXPECT_EQ(shot.pixel(40, 30), kParent);

    box.view.Picture().Assign(Solid(100, 100, 0xff00ff00));
    EXPECT_TRUE(box.view.Image().Opaque()) << "a picture covering the box";
    shot = box.Shot();
    EXPECT_EQ(shot.pixel(44, 34), 0xff00ff00u) << "last pixel of the box";
    EXPECT_EQ(shot.pixel(45, 35), kParent) << "cut at the box's edges";
    EXPECT_EQ(shot.pixel(50, 10), kParent);

    box.view.Picture().Clear();
    EXPECT_FALSE(box.view.Image().Opaque());
    EXPECT_EQ(box.Shot().pixel(10, 10), kParent) << "an empty box shows the parent";
}

// An icon tells the standard 32 x 32 size until its first drawing chooses its entry: a
// 40 x 40 one shows whole at that first paint.
TEST(ImageView, AnIconShowsAtItsOwnSizeFromItsFirstPaint) {
    Box box;
    auto icon = std::make_unique<TIcon>();
    TMemoryStream stream(test::IconFile({test::Solid(40, 0xffff0000u)}));
    icon->LoadFromStream(stream);
    box.view.setGeometry(5, 5, 50, 45);
    box.view.Picture().Assign(std::move(icon));
    const QImage shot = box.Shot();
    EXPECT_EQ(shot.pixel(5 + 39, 5 + 39), 0xffff0000u) << "the icon's last pixel";
    EXPECT_EQ(shot.pixel(5 + 40, 5 + 40), kParent) << "beside the icon";
}

// The backdrop goes under the picture's part of the box alone, also where a graphic learns
// its size only as it draws: an icon's transparent pixels, inside and beyond the standard
// 32 x 32, show the backdrop and not what an earlier picture left in the box.
TEST(ImageView, TransparentPartsShowTheBackdropAlsoBeyondTheSizeKnownBeforeDrawing) {
    Box box;
    box.view.setGeometry(5, 5, 50, 45);
    box.view.SetBackdrop(0xff00ff00);
    box.view.Picture().Assign(Solid(50, 45, 0xffff0000));
    box.Shot();
    const QRgb blue = qRgb(0, 0, 255);
    const auto transparent = [](int x, int y) { return (x < 2 && y < 2) || (x >= 34 && y >= 34); };
    auto icon = std::make_unique<TIcon>();
    TMemoryStream stream(test::IconFile(
        {{40, 40, 16, 4,
          test::DibImage(
              40, 4, {qRgb(0, 0, 0), blue}, [blue](int, int) { return blue; }, transparent)}}));
    icon->LoadFromStream(stream);
    box.view.Picture().Assign(std::move(icon));
    const QImage shot = box.Shot();
    EXPECT_EQ(shot.pixel(5 + 10, 5 + 10), blue);
    EXPECT_EQ(shot.pixel(5, 5), 0xff00ff00u) << "transparent, inside 32 x 32";
    EXPECT_EQ(shot.pixel(5 + 38, 5 + 38), 0xff00ff00u) << "transparent, beyond 32 x 32";
    EXPECT_EQ(shot.pixel(5 + 45, 5 + 10), kParent) << "beside the icon";
}

// A picture that paints all of its part gets no backdrop under it, but one that fails
// before drawing leaves the backdrop there, not what an earlier picture left in the box.
TEST(ImageView, APictureThatFailsToDrawShowsTheBackdropNotTheOldPicture) {
    for (const bool everyPixel : {false, true}) {
        SCOPED_TRACE(everyPixel ? "paints every pixel" : "may leave pixels");
        test::RecordingDialogs dialogs;
        Box box;
        box.view.SetBackdrop(0xff00ff00);
        box.view.Picture().Assign(Solid(40, 30, 0xffff0000));
        box.Shot();
        box.view.Picture().Assign(std::make_unique<Failing>(everyPixel));
        const QImage shot = box.Shot();
        EXPECT_EQ(shot.pixel(5 + 3, 5 + 3), 0xff00ff00u) << "the failed picture's part";
        EXPECT_EQ(shot.pixel(5 + 4, 5 + 4), kParent) << "beside it";
        QApplication::processEvents();
    }
}

TEST(ImageView, APaintErrorCompletesThePaintAndIsReportedOnceAfterIt) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TGraphic>()> make;
        std::string message;
    };
    const Case cases[] = {
        {"a graphic failing at every paint", [] { return std::make_unique<Failing>(); },
         "broken picture."},
        // Its size is 0 x 0 until it decodes, which only drawing does.
        {"a zero-byte JPEG file",
         [] {
             auto jpeg = std::make_unique<TJPEGImage>();
             TMemoryStream empty;
             jpeg->LoadFromStream(empty);
             return jpeg;
         },
         "JPEG error #42."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingDialogs dialogs;
        Box box;
        box.view.Picture().Assign(c.make());
        box.Shot();
        EXPECT_TRUE(dialogs.reports.empty()) << "the box comes after the paint";
        QApplication::processEvents();
        ASSERT_EQ(dialogs.reports.size(), 1u);
        EXPECT_EQ(dialogs.reports[0], (test::Report{test::Report::Error, c.message}));
        EXPECT_EQ(box.Shot().pixel(10, 10), kParent) << "nothing drawn where nothing decoded";
        QApplication::processEvents();
        EXPECT_EQ(dialogs.reports.size(), 1u)
            << "a repaint of the same picture does not report again";
    }
}

}  // namespace
}  // namespace kx
