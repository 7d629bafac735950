// Animation: waits, loop counts, the pass ended by an empty frame, composited frames for
// every disposal method, stopping, errors in a run. Time is the test's own clock.
#include "anim_support.h"
#include "child_process.h"
#include "process_memory.h"

#include "pictures/image.h"
#include "platform/display.h"
#include "platform/errors.h"
#include "widgets/image_view.h"

#include <QPalette>
#include <QWidget>

#include <unistd.h>

#include <optional>

namespace kx::test {
namespace {

struct FrameRecipe {
    int left = 0, top = 0, width = 2, height = 2;
    int disposal = 1;
    int delay = 0;
    int transparent = -1;
    int seed = 0;
    int secondDelay = -1;  // >= 0: a second graphic control extension with this delay
};

constexpr int kColors = 8;
const std::vector<uint32_t> kTable = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                      0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080};
constexpr int kBackgroundIndex = 5;
constexpr QRgb kBackdrop = 0xff336699;  // what the target showed before the animation

std::vector<uint8_t> Pattern(const FrameRecipe& f) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            pixels.push_back(uint8_t((x * 3 + y * 5 + f.seed) % kColors));
    return pixels;
}

struct GifRecipe {
    GifRecipe(int w, int h, std::vector<FrameRecipe> f, std::optional<int> loopCount = std::nullopt,
              int carrier = 0, bool comment = false)
        : width(w),
          height(h),
          frames(std::move(f)),
          loops(loopCount),
          loopFrame(carrier),
          trailingComment(comment) {}
    int width, height;
    std::vector<FrameRecipe> frames;
    std::optional<int> loops;  // NETSCAPE2.0 count
    int loopFrame;             // the frame that carries it
    bool trailingComment;
};

std::string Build(const GifRecipe& recipe) {
    GifBuilder b;
    b.Header(recipe.width, recipe.height, kTable, kBackgroundIndex);
    for (size_t i = 0; i < recipe.frames.size(); ++i) {
        const FrameRecipe& f = recipe.frames[i];
        if (recipe.loops && recipe.loopFrame == int(i)) b.Loop(*recipe.loops);
        b.GraphicControl(f.disposal, f.delay, f.transparent);
        if (f.secondDelay >= 0) b.GraphicControl(f.disposal, f.secondDelay, f.transparent);
        b.Image(f.left, f.top, f.width, f.height, Pattern(f), 3);
    }
    if (recipe.trailingComment) b.Comment("just a note");
    return b.Trailer().Bytes();
}

std::vector<FrameRecipe> Frames(int count, int delay = 0, int secondDelay = -1) {
    std::vector<FrameRecipe> frames;
    for (int i = 0; i < count; ++i) frames.push_back({0, 0, 4, 4, 1, delay, -1, i, secondDelay});
    return frames;
}

// What the hooks saw of one run.
struct Seen {
    std::vector<int> frames;
    std::vector<QImage> shots;
    int starts = 0, passes = 1, ends = 0;
};

void Watch(TGIFImage& g, Seen& run, int stopAfterPasses = 0) {
    g.OnStartPaint = [&run](TGIFPainter*) { ++run.starts; };
    g.OnAfterPaint = [&run](TGIFPainter* p) {
        run.frames.push_back(p->ActiveImage);
        run.shots.push_back(p->Canvas().Surface().copy());
    };
    g.OnLoop = [&run, stopAfterPasses](TGIFPainter* p) {
        if (stopAfterPasses && run.passes == stopAfterPasses) p->Stop();
        else ++run.passes;
    };
    g.OnEndPaint = [&run](TGIFPainter*) { ++run.ends; };
}

Seen Play(TGIFImage& g, GIFPaintOptions options, int stopAfterPasses = 0) {
    Seen run;
    Watch(g, run, stopAfterPasses);
    g.DrawOptions = options;
    Surface target(g.Width(), g.Height(), kBackdrop);
    g.Draw(target.canvas, {0, 0, g.Width(), g.Height()});
    EXPECT_TRUE(ServeUntilNoPainters());
    return run;
}

const GIFPaintOptions kThreaded = DefaultGIFPaintOptions;
const GIFPaintOptions kInDrawCall = GIFPaintOptions(DefaultGIFPaintOptions & ~goPaintInThread);

TEST(GifAnimation, WaitsFollowDelaySpeedAndPaintingTime) {
    struct Case {
        const char* name;
        int delay, speed, paintCostMs;
        bool threaded;
        int64_t want;  // ms before each later frame
        int secondDelay = -1;
    };
    const Case cases[] = {
        {"delay 0 takes 10 units", 0, 100, 0, true, 120},
        {"delay 1 is raised to 3 units", 1, 100, 0, true, 36},
        {"delay 50", 50, 100, 0, true, 600},
        {"speed 200 halves", 0, 200, 0, true, 60},
        {"speed 200 halves a short delay", 1, 200, 0, true, 18},
        {"speed 50 doubles", 10, 50, 0, true, 240},
        {"scaling rounds", 3, 130, 0, true, 28},
        {"half the painting time is taken off", 0, 100, 20, true, 110},
        {"the half truncates", 0, 100, 15, true, 113},
        {"a thread keeps delays above 1000 units", 2000, 100, 0, true, 24000},
        {"inside the draw call 1000 units at most", 2000, 100, 0, false, 12000},
        {"inside the draw call", 0, 100, 0, false, 120},
        {"two graphic control extensions: the first one's delay", 50, 100, 0, true, 600, 10},
        {"a first one without delay takes 10 units", 0, 100, 0, true, 120, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        auto g = LoadGif(Build({4, 4, Frames(3, c.delay, c.secondDelay)}));
        g->AnimationSpeed = c.speed;
        Seen run;
        Watch(*g, run);
        g->OnPaint = [&clock, &c](TGIFPainter*) { clock.Advance(c.paintCostMs); };
        g->DrawOptions = c.threaded ? kThreaded : kInDrawCall;
        Surface target(4, 4);
        g->Draw(target.canvas, {0, 0, 4, 4});
        ASSERT_TRUE(ServeUntilNoPainters());
        EXPECT_EQ(run.frames, (std::vector<int>{0, 1, 2}));
        if (c.threaded) {
            EXPECT_EQ(clock.Waits(), (std::vector<int64_t>{c.want, c.want}));
            EXPECT_TRUE(clock.Sleeps().empty());
        } else {
            // One unit before the first frame, then the frames' waits, in steps of at most 100 ms.
            int64_t total = 0;
            for (int64_t s : clock.Sleeps()) {
                EXPECT_LE(s, 100);
                total += s;
            }
            EXPECT_EQ(total, 12 + 2 * c.want);
            EXPECT_TRUE(clock.Waits().empty());
        }
    }
}

TEST(GifAnimation, SpeedZeroShowsTheFirstFrameAndWaitsUntilStopped) {
    FakeClock clock;
    auto g = LoadGif(Build({4, 4, Frames(3, 5), 0}));
    g->AnimationSpeed = 0;
    Seen run;
    Watch(*g, run);
    Surface target(4, 4);
    g->Draw(target.canvas, {0, 0, 4, 4});
    ASSERT_TRUE(ServeUntil([&] { return !clock.Waits().empty(); }));
    EXPECT_EQ(clock.Waits(), (std::vector<int64_t>{kInfinite}));
    EXPECT_EQ(run.frames, (std::vector<int>{0}));
    EXPECT_EQ(TGIFPainter::LiveCount(), 1);
    g->StopPainting();
    EXPECT_TRUE(ServeUntilNoPainters());
    EXPECT_EQ(run.frames, (std::vector<int>{0}));
    EXPECT_EQ(run.ends, 0) << "a stopped painter does no more window work";
}

TEST(GifAnimation, PassesFollowTheLoopExtension) {
    struct Case {
        const char* name;
        GifRecipe recipe;
        GIFPaintOptions options;
        int stopAfterPasses;
        std::vector<int> want;
    };
    const std::vector<int> pass = {0, 1, 2};
    auto passes = [&](int n) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i) v.insert(v.end(), pass.begin(), pass.end());
        return v;
    };
    const Case cases[] = {
        {"no extension: one pass", {4, 4, Frames(3)}, kThreaded, 0, passes(1)},
        {"count 1", {4, 4, Frames(3), 1}, kThreaded, 0, passes(1)},
        {"count 3: three passes", {4, 4, Frames(3), 3}, kThreaded, 0, passes(3)},
        {"later passes start at the frame carrying it",
         {4, 4, Frames(3), 3, 1},
         kThreaded,
         0,
         {0, 1, 2, 1, 2, 1, 2}},
        {"count 0 on a thread is endless", {4, 4, Frames(3), 0}, kThreaded, 5, passes(5)},
        {"count 0 inside the draw call: one pass", {4, 4, Frames(3), 0}, kInDrawCall, 0, passes(1)},
        {"repeat forever overrides a count",
         {4, 4, Frames(3), 2},
         GIFPaintOptions(kThreaded | goPaintRepeatForever),
         4,
         passes(4)},
        {"without repeat: one pass",
         {4, 4, Frames(3), 3},
         GIFPaintOptions(kThreaded & ~goPaintRepeat),
         0,
         passes(1)},
        {"a comment-only last frame ends the pass",
         {4, 4, Frames(2), 2, 0, true},
         kThreaded,
         0,
         {0, 1, 0, 1}},
        {"an image and a comment: a painter for one frame",
         {4, 4, Frames(1), std::nullopt, 0, true},
         kThreaded,
         0,
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        auto g = LoadGif(Build(c.recipe));
        const Seen run = Play(*g, c.options, c.stopAfterPasses);
        EXPECT_EQ(run.frames, c.want);
        EXPECT_EQ(run.starts, 1);
        EXPECT_EQ(run.ends, c.stopAfterPasses ? 0 : 1);
    }
}

TEST(GifAnimation, AnEndedAnimationStaysOnItsLastFrame) {
    FakeClock clock;
    TImage box;
    int invalidations = 0;
    box.OnInvalidate = [&](bool) { ++invalidations; };
    box.Picture().Assign(LoadGif(Build({4, 4, Frames(3)})));
    auto* g = static_cast<TGIFImage*>(box.Picture().Graphic());
    Seen run;
    Watch(*g, run);
    Surface screen(4, 4);
    box.Paint(screen.canvas);
    ASSERT_TRUE(ServeUntilNoPainters());
    ASSERT_EQ(run.frames, (std::vector<int>{0, 1, 2}));
    // The first frame comes inside the paint; every later one asks the box to repaint.
    EXPECT_GE(invalidations, 2);
    for (int i = 0; i < 2; ++i) {
        screen.image.fill(0xffffffff);
        box.Paint(screen.canvas);
        EXPECT_EQ(screen.image, run.shots.back());
    }
    EXPECT_EQ(run.starts, 1) << "a repaint must not start the animation again";
    EXPECT_EQ(TGIFPainter::LiveCount(), 0);
}

// The animation starts in a box smaller than the picture; the box then grows. The part that
// was hidden at the start shows, through transparent pixels, what is behind the box.
TEST(GifAnimation, APictureLargerThanItsBoxShowsWhatIsBehindOnceTheBoxGrows) {
    constexpr QRgb kPanel = 0xff336699;
    QWidget parent;
    parent.resize(80, 70);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kPanel));
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    TImageView view(&parent);
    view.SetBackdrop(kPanel);
    view.setGeometry(5, 5, 40, 30);
    // 60 x 50, transparent (index 0) except the top-left 10 x 10 in red (index 1).
    std::vector<uint8_t> pixels(60 * 50, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) pixels[size_t(y * 60 + x)] = 1;
    GifBuilder b;
    b.Header(60, 50, kTable, kBackgroundIndex);
    for (int i = 0; i < 2; ++i) b.GraphicControl(1, 1000, 0).Image(0, 0, 60, 50, pixels, 3);
    view.Picture().Assign(LoadGif(b.Trailer().Bytes()));

    auto shot = [&] { return parent.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    QImage before = shot();
    EXPECT_EQ(before.pixel(5 + 5, 5 + 5), 0xffff0000u);
    EXPECT_EQ(before.pixel(5 + 30, 5 + 20), kPanel);
    view.resize(60, 50);
    const QImage after = shot();
    struct Probe {
        int x, y;
        QRgb want;
    };
    for (const Probe& p : {Probe{5, 5, 0xffff0000u}, Probe{30, 20, kPanel}, Probe{50, 40, kPanel},
                           Probe{59, 49, kPanel}, Probe{45, 10, kPanel}})
        EXPECT_EQ(after.pixel(5 + p.x, 5 + p.y), p.want) << "at " << p.x << ", " << p.y;
    view.Picture().Clear();
    EXPECT_TRUE(ServeUntilNoPainters());
}

// A few dozen bytes that declare a screen and frames of 8192 x 8192 or more: the
// animation's canvas and its painter's buffers (four with the default options) together
// obey the limit of a still picture, and are refused with the frames' message before any
// pixel memory is taken. Run in a child with its address space capped, so that a canvas
// made anyway fails there instead of taking gigabytes.
TEST(GifAnimation, ACanvasOverThePictureLimitIsRefusedBeforeItIsMade) {
    KX_SKIP_FORK_UNDER_THREAD_SANITIZER();
    for (const int side : {8192, 16384, 65535}) {
        GifBuilder b;
        b.Header(side, side, kTable, kBackgroundIndex);
        for (int i = 0; i < 2; ++i) b.GraphicControl(1, 10, -1).Image(0, 0, side, side, {1, 2}, 3);
        const std::string bytes = b.Trailer().Bytes();
        ASSERT_LT(bytes.size(), 100u);
        for (const GIFPaintOptions options : {kThreaded, kInDrawCall}) {
            const ChildEnd end = RunInChild(
                [&] {
                    ::alarm(60);
                    CapAddressSpace(768ULL << 20);
                    // Stretched into the box, and at its own size, where the box keeps
                    // only the part it shows: then a screen at the limit (8192 x 8192)
                    // draws, a larger one is refused as a still picture would be.
                    for (const TRect rect : {TRect{0, 0, 40, 30}, TRect{0, 0, side, side}}) {
                        const bool draws = side == 8192 && rect.Width() == side;
                        auto g = LoadGif(bytes);
                        g->DrawOptions = options;
                        Surface target(40, 30, kBackdrop);
                        try {
                            g->Draw(target.canvas, rect);
                            if (!draws) ADD_FAILURE() << side << ": drawn without an error";
                        } catch (const EOutOfMemory& e) {
                            EXPECT_FALSE(draws) << side << ": refused";
                            EXPECT_EQ(e.Message(), "Failed to allocate memory for GIF DIB");
                        }
                        if (draws && g->InternalBitmap()) {
                            EXPECT_LE(g->InternalBitmap()->Width(), 40);
                            EXPECT_LE(g->InternalBitmap()->Height(), 30);
                        } else if (!draws) {
                            EXPECT_EQ(g->InternalBitmap(), nullptr);
                        }
                        g->StopPainting();
                        EXPECT_TRUE(ServeUntilNoPainters());
                    }
                },
                false);
            EXPECT_EQ(end, ChildEnd::Passed) << side << " options " << options;
        }
    }
}

// The same few bytes declaring 4096 x 4096, inside the limit, shown in a box of 150 x 150 at
// the picture's own size with buffers for disposal: the canvas and buffers hold only what
// the box shows, and the frames only the rows their data filled. Before, this took about
// 330 MB.
TEST(GifAnimation, AHugeDeclaredScreenCostsWhatTheBoxShows) {
    KX_SKIP_FORK_UNDER_THREAD_SANITIZER();
    if (kAddressSanitizer) GTEST_SKIP() << "peak figures measure the sanitizer's quarantine";
    constexpr int kSide = 4096;
    GifBuilder b;
    b.Header(kSide, kSide, kTable, kBackgroundIndex);
    for (int i = 0; i < 2; ++i) b.GraphicControl(2, 10, -1).Image(0, 0, kSide, kSide, {1, 2}, 3);
    const std::string bytes = b.Trailer().Bytes();
    ASSERT_LT(bytes.size(), 100u);
    const ChildEnd end = RunInChild(
        [&] {
            ::alarm(60);
            QWidget parent;
            parent.resize(200, 200);
            TImageView view(&parent);
            view.setGeometry(0, 0, 150, 150);
            view.Picture().Assign(LoadGif(bytes));
            ASSERT_TRUE(ResetPeakResident());
            const long before = StatusKilobytes("VmHWM:");
            const QImage shot = parent.grab().toImage();
            const long rise = StatusKilobytes("VmHWM:") - before;
            EXPECT_LT(rise, 16 * 1024) << "kB";
            auto* g = static_cast<TGIFImage*>(view.Picture().Graphic());
            ASSERT_NE(g->InternalBitmap(), nullptr);
            EXPECT_LE(g->InternalBitmap()->Width(), 150);
            EXPECT_LE(g->InternalBitmap()->Height(), 150);
            // The data's two pixels, then the fill (index 0) for the rest of the frame.
            EXPECT_EQ(shot.pixel(0, 0) | 0xff000000u, 0xffff0000u);
            EXPECT_EQ(shot.pixel(1, 0) | 0xff000000u, 0xff00ff00u);
            EXPECT_EQ(shot.pixel(100, 100) | 0xff000000u, 0xff000000u);
            view.Picture().Clear();
            EXPECT_TRUE(ServeUntilNoPainters());
        },
        false);
    EXPECT_EQ(end, ChildEnd::Passed);
}

TEST(GifAnimation, StillPicturesNeverGetAPainter) {
    struct Case {
        const char* name;
        int frames;
        GIFPaintOptions options;
    };
    const Case cases[] = {
        {"one frame", 1, kThreaded},
        {"animation off", 3, GIFPaintOptions(kThreaded & ~goPaintAnimate)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        auto g = LoadGif(Build({4, 4, Frames(c.frames)}));
        const Seen run = Play(*g, c.options);
        EXPECT_TRUE(run.frames.empty());
        EXPECT_FALSE(g->InternalBitmap());
    }
}

// ---- composited frames against a plain compositor ----

// Frames laid over the backdrop: each frame drawn (transparent pixels skipped when asked),
// shown, then disposed of: 2 puts back the background, 3 what was there before it. The
// first frame's area starts from the background (reset each pass), which is the backdrop
// for transparent drawing and the file's background colour otherwise.
std::vector<QImage> Composite(const GifRecipe& recipe, bool transparent) {
    QImage state(recipe.width, recipe.height, QImage::Format_RGB32);
    state.fill(kBackdrop);
    const QRgb background = transparent ? kBackdrop : (kTable[kBackgroundIndex] | 0xff000000u);
    std::vector<QImage> shown;
    for (const FrameRecipe& f : recipe.frames) {
        if (&f == &recipe.frames.front())
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) state.setPixel(f.left + x, f.top + y, background);
        const QImage before = state.copy();
        const std::vector<uint8_t> pixels = Pattern(f);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const uint8_t index = pixels[size_t(y * f.width + x)];
                if (transparent && index == f.transparent) continue;
                state.setPixel(f.left + x, f.top + y, kTable[index] | 0xff000000u);
            }
        shown.push_back(state.copy());
        if (f.disposal == 2)
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) state.setPixel(f.left + x, f.top + y, background);
        if (f.disposal == 3) state = before;
    }
    return shown;
}

TEST(GifAnimation, CompositedFramesForEveryDisposal) {
    struct Case {
        const char* name;
        std::vector<FrameRecipe> frames;
    };
    // left, top, width, height, disposal, delay, transparent index, pattern seed
    const Case cases[] = {
        {"unspecified and keep",
         {{0, 0, 6, 6, 0, 0, 2, 0}, {1, 1, 3, 3, 1, 0, 4, 1}, {2, 2, 2, 2, 0, 0, 7, 2}}},
        {"background",
         {{0, 0, 4, 4, 2, 0, 1, 0}, {2, 2, 4, 4, 2, 0, 3, 1}, {1, 1, 3, 3, 1, 0, -1, 2}}},
        {"previous",
         {{0, 0, 6, 6, 1, 0, -1, 0},
          {1, 1, 3, 3, 3, 0, 2, 1},
          {2, 2, 3, 3, 3, 0, 5, 3},
          {0, 0, 2, 2, 1, 0, -1, 4}}},
        {"background then previous",
         {{0, 0, 4, 4, 2, 0, 6, 0},
          {2, 2, 4, 4, 3, 0, 0, 1},
          {1, 0, 3, 3, 1, 0, 3, 2},
          {3, 3, 3, 3, 1, 0, 1, 5}}},
        {"previous first",
         {{1, 1, 4, 4, 3, 0, 4, 0}, {0, 0, 3, 3, 2, 0, 1, 1}, {2, 0, 4, 4, 1, 0, 0, 2}}},
    };
    for (const Case& c : cases) {
        for (const bool transparent : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (transparent ? ", transparent" : ", opaque"));
            FakeClock clock;
            const GifRecipe recipe{6, 6, c.frames};
            auto g = LoadGif(Build(recipe));
            GIFPaintOptions options = kThreaded;
            if (!transparent) options &= ~goPaintTransparent;
            const Seen run = Play(*g, options);
            const std::vector<QImage> want = Composite(recipe, transparent);
            ASSERT_EQ(run.shots.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                for (int y = 0; y < 6; ++y)
                    for (int x = 0; x < 6; ++x)
                        ASSERT_EQ(run.shots[i].pixel(x, y) | 0xff000000u, want[i].pixel(x, y))
                            << "frame " << i << " at " << x << "," << y;
            }
        }
    }
}

// On a thread of its own the painter makes each frame's bitmap itself, before the frame's
// wait; the frame gets it on the window thread when it is painted. What is shown is what the
// window thread makes when the painter runs inside the draw call, plain and dithered.
TEST(GifAnimation, APainterThreadMakesTheFrameBitmapsAndTheWindowThreadHandsThemOver) {
    const GifRecipe recipe{6,
                           6,
                           {{0, 0, 6, 6, 1, 5, 2, 0},
                            {1, 1, 4, 4, 2, 5, 3, 1},
                            {0, 0, 3, 3, 1, 5, -1, 2},
                            {2, 2, 4, 4, 1, 5, 7, 3}}};
    for (const int bits : {32, 8}) {
        SCOPED_TRACE(bits == 8 ? "dithered on an 8-bit screen" : "true colour");
        SetScreenBitsPerPixel(bits);
        FakeClock clock;
        auto threaded = LoadGif(Build(recipe));
        std::vector<std::string> atPaint;
        threaded->OnPaint = [&](TGIFPainter* p) {
            atPaint.push_back("frame " + std::to_string(p->ActiveImage) + ": made " +
                              std::to_string(p->PreparedFrame()) + ", the frame's " +
                              (threaded->Images(p->ActiveImage).Rendered() ? "yes" : "no"));
        };
        const Seen a = Play(*threaded, kThreaded);
        auto inDrawCall = LoadGif(Build(recipe));
        const Seen b = Play(*inDrawCall, kInDrawCall);
        SetScreenBitsPerPixel(32);

        EXPECT_EQ(atPaint,
                  (std::vector<std::string>{
                      "frame 0: made 0, the frame's no", "frame 1: made 1, the frame's no",
                      "frame 2: made 2, the frame's no", "frame 3: made 3, the frame's no"}));
        for (int i = 0; i < threaded->Count(); ++i)
            EXPECT_TRUE(threaded->Images(i).Rendered()) << "frame " << i << " after its paint";
        ASSERT_EQ(a.shots.size(), 4u);
        ASSERT_EQ(b.shots.size(), 4u);
        for (size_t i = 0; i < a.shots.size(); ++i)
            EXPECT_EQ(a.shots[i], b.shots[i]) << "frame " << i;
    }
}

TEST(GifAnimation, ResetEachPassClearsTheFirstFrameAreaOnEveryPass) {
    // Frame 0 is all transparent but one pixel; the second pass must not show frame 1 under it.
    FakeClock clock;
    const GifRecipe recipe{4, 4, {{0, 0, 4, 4, 1, 0, 3, 9}, {0, 0, 4, 4, 1, 0, -1, 1}}, 2};
    auto g = LoadGif(Build(recipe));
    const Seen run = Play(*g, kThreaded);
    ASSERT_EQ(run.frames, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(run.shots[2], run.shots[0]);
}

// ---- stopping ----

TEST(GifAnimation, ReplacingOrClearingDuringALongDelayReturnsAtOnce) {
    enum Way { kReplace, kLoad, kDestroyBox, kClearPicture };
    const std::pair<const char*, Way> ways[] = {
        {"replaced in the box", kReplace},
        {"loaded again", kLoad},
        {"box destroyed", kDestroyBox},
        {"box cleared", kClearPicture},
    };
    const std::string bytes = Build({4, 4, Frames(3, 65535), 0});
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        FakeClock clock;
        clock.SetBlocking(true);  // every wait lasts until the painter is woken
        auto box = std::make_unique<TImage>();
        box->Picture().Assign(LoadGif(bytes));
        Surface screen(4, 4);
        box->Paint(screen.canvas);
        ASSERT_TRUE(ServeUntil([&] { return !clock.Waits().empty(); }));
        auto* g = static_cast<TGIFImage*>(box->Picture().Graphic());
        switch (way) {
            case kReplace: box->Picture().Assign(LoadGif(bytes)); break;
            case kLoad: {
                TMemoryStream stream(bytes);
                g->LoadFromStream(stream);
                EXPECT_FALSE(g->InternalBitmap());
                break;
            }
            case kDestroyBox: box.reset(); break;
            case kClearPicture: box->Picture().Clear(); break;
        }
        // Reaching this line at all is the point: every wait above lasts until a stop wakes it.
        EXPECT_TRUE(ServeUntilNoPainters());
        if (box && box->Picture().Graphic()) {
            // The picture that took over animates in its turn.
            clock.SetBlocking(false);
            box->Picture().Graphic()->Draw(screen.canvas, {0, 0, 4, 4});
            box.reset();
            EXPECT_TRUE(ServeUntilNoPainters());
        }
    }
}

TEST(GifAnimation, AnErrorInARunEndsItWithoutEndingTheProcess) {
    struct Case {
        const char* name;
        GIFPaintOptions options;
        bool drawThrows;
    };
    const Case cases[] = {
        {"on a thread: the animation ends quietly", kThreaded, false},
        {"inside the draw call: out of the draw", kInDrawCall, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        auto g = LoadGif(Build({4, 4, Frames(3), 0}));
        Seen run;
        Watch(*g, run);
        g->OnAfterPaint = [&run](TGIFPainter* p) {
            run.frames.push_back(p->ActiveImage);
            if (p->ActiveImage == 1) throw GIFException("hook failed");
        };
        g->DrawOptions = c.options;
        Surface target(4, 4);
        bool threw = false;
        try {
            g->Draw(target.canvas, {0, 0, 4, 4});
        } catch (const GIFException& e) {
            threw = true;
            EXPECT_EQ(e.Message(), "hook failed");
        }
        EXPECT_TRUE(ServeUntilNoPainters());
        EXPECT_EQ(threw, c.drawThrows);
        EXPECT_EQ(run.frames, (std::vector<int>{0, 1}));
        EXPECT_EQ(run.ends, 0);
        EXPECT_TRUE(g->Painters().empty());
        EXPECT_EQ(g->CurrentPainter(), nullptr);
    }
}

TEST(GifAnimation, DrawingAgainOnTheSameTargetKeepsThePainter) {
    // Painting on the target: another rectangle replaces the painter, the same one does not.
    FakeClock clock;
    clock.SetBlocking(true);
    auto g = LoadGif(Build({4, 4, Frames(3, 10), 0}));
    Seen run;
    Watch(*g, run);
    g->DrawOptions = GIFPaintOptions(kThreaded | goPaintOnTarget);
    Surface target(8, 8);
    g->Draw(target.canvas, {0, 0, 4, 4});
    ASSERT_TRUE(ServeUntil([&] { return clock.Waits().size() == 1; }));
    TGIFPainter* first = g->CurrentPainter();
    g->Draw(target.canvas, {0, 0, 4, 4});
    EXPECT_EQ(g->CurrentPainter(), first);
    g->Draw(target.canvas, {4, 4, 8, 8});
    ASSERT_TRUE(ServeUntil([&] { return clock.Waits().size() == 2; }));
    EXPECT_EQ(g->Painters().size(), 1u);
    EXPECT_EQ(run.starts, 2);
    EXPECT_FALSE(g->InternalBitmap());
    g.reset();
    EXPECT_TRUE(ServeUntilNoPainters());
}

}  // namespace
}  // namespace kx::test
