// Animations under load: a box whose picture is replaced a thousand times while animated
// pictures play (its own and another box's), then the window closed while they play. The
// real clock runs; nothing here depends on how fast the machine is, only on the painters
// never deadlocking with the window thread and never outliving their pictures.
#include "anim_support.h"

#include "widgets/image_view.h"

#include <QCoreApplication>
#include <QWidget>

namespace kx::test {
namespace {

std::string TwoFrames(int delay, std::optional<int> loops, int disposal, int transparent) {
    GifBuilder b;
    b.Header(8, 8, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    if (loops) b.Loop(*loops);
    std::vector<uint8_t> first(64), second(16);
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i % 4);
    for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t((i + 1) % 4);
    b.GraphicControl(disposal, delay, transparent).Image(0, 0, 8, 8, first, 2);
    b.GraphicControl(1, delay, transparent).Image(2, 2, 4, 4, second, 2);
    return b.Trailer().Bytes();
}

TEST(GifAnimationStress, PictureReplacedAThousandTimesThenWindowClosed) {
    const std::string pictures[] = {
        TwoFrames(1, 0, 1, -1),            // endless, 36 ms
        TwoFrames(0, std::nullopt, 2, 3),  // one pass, background disposal, transparent
        TwoFrames(2, 3, 3, 0),             // three passes, previous disposal
        TwoFrames(65535, 0, 1, -1),        // a very long delay
    };
    auto window = std::make_unique<QWidget>();
    window->resize(100, 40);
    auto* box = new TImageView(window.get());
    box->setGeometry(0, 0, 20, 20);
    auto* other = new TImageView(window.get());
    other->setGeometry(30, 0, 20, 20);
    window->show();
    other->Picture().Assign(LoadGif(pictures[0]));
    other->repaint();

    for (int i = 0; i < 1000; ++i) {
        box->Picture().Assign(LoadGif(pictures[i % 4]));
        box->repaint();  // starts the painter and waits for its first frame
        if (i % 8 == 0) QCoreApplication::processEvents();
    }
    EXPECT_LE(TGIFPainter::LiveCount(), 3) << "painters of replaced pictures must be gone";
    EXPECT_TRUE(static_cast<TGIFImage*>(box->Picture().Graphic())->InternalBitmap())
        << "the box never animated";

    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        CheckSynchronize(5);
    }
    window->close();
    window.reset();
    EXPECT_TRUE(ServeUntilNoPainters());
}

}  // namespace
}  // namespace kx::test
