#include "painter.h"

#include "platform/errors.h"
#include "platform/sync.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace kx {

namespace {

std::atomic<int> liveCount{0};

// a * b / c rounded to the nearest integer, halves away from zero.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c) {
    const int64_t p = a * b;
    const int64_t q = (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c);
    return ((p < 0) != (c < 0)) ? -q : q;
}

// Where a frame lands in a target standing for the whole logical screen: scaled, or every
// tile position (the same placement as the frame draw).
std::vector<TRect> FramePlaces(const TGIFSubImage& frame, int screenWidth, int screenHeight,
                               const TRect& target, bool tiled) {
    std::vector<TRect> places;
    if (screenWidth <= 0 || screenHeight <= 0) return places;
    if (!tiled) {
        auto x = [&](int v) {
            return target.Left + int(MulDivRound(v, target.Width(), screenWidth));
        };
        auto y = [&](int v) {
            return target.Top + int(MulDivRound(v, target.Height(), screenHeight));
        };
        places.push_back({x(frame.Left), y(frame.Top), x(frame.Left + frame.Width),
                          y(frame.Top + frame.Height)});
    } else {
        for (int top = target.Top + frame.Top; top < target.Bottom; top += screenHeight)
            for (int left = target.Left + frame.Left; left < target.Right; left += screenWidth)
                places.push_back(Bounds(left, top, frame.Width, frame.Height));
    }
    return places;
}

// A buffer of the kept part of rect, starting as what the canvas shows there.
std::unique_ptr<TBitmap> BufferOf(TCanvas& canvas, const TRect& rect, const TRect& kept,
                                  std::optional<TColor> fill) {
    auto buffer = std::make_unique<TBitmap>();
    buffer->SetSize(kept.Width(), kept.Height());
    TCanvas& c = buffer->Canvas();
    if (fill) c.FillRect(kept, *fill);
    c.CopyRect(kept, canvas, kept.Translated(rect.Left, rect.Top));
    return buffer;
}

}  // namespace

TRect KeptPart(const TCanvas& canvas, const TRect& rect) {
    const TRect shown = rect.Intersected(canvas.Reachable());
    if (shown.IsEmpty()) return {0, 0, 1, 1};  // nothing shows: the least buffer
    return {0, 0, shown.Right - rect.Left, shown.Bottom - rect.Top};
}

int TGIFPainter::LiveCount() { return liveCount.load(); }

TGIFPainter::Buffers TGIFPainter::BuffersFor(const TGIFImage& picture, GIFPaintOptions options) {
    bool method2 = (options & goPaintResetEachPass) != 0, method3 = false;
    for (int i = 0; i < picture.Count(); ++i)
        if (const TGIFGraphicControlExtension* gce = picture.Images(i).GraphicControlExtension()) {
            method2 = method2 || gce->Disposal() == dmBackground;
            method3 = method3 || gce->Disposal() == dmPrevious;
        }
    return {method2 && (options & goPaintTransparent) != 0, method2 || method3};
}

TGIFPainter::TGIFPainter(TGIFImage* picture, GIFPaintOptions options, const TRect& rect,
                         TCanvas& canvas, TGIFPainter** painterRef)
    : AnimationSpeed(picture->AnimationSpeed),
      picture_(picture),
      canvas_(&canvas),
      rect_(rect),
      kept_(KeptPart(canvas, rect)),
      options_(options),
      painterRef_(painterRef) {
    hasEvent_ = (options_ & goPaintInThread) && (options_ & goPaintAnimate) &&
                picture_->Count() > 1 && AnimationSpeed >= 0;

    if (picture_->DrawBackgroundColor) BackgroundColor = *picture_->DrawBackgroundColor;
    else if (picture_->GlobalColorMap().Count() > 0) {
        const TGIFColor c = picture_->Header().BackgroundColor();
        BackgroundColor = qRgb(c.Red, c.Green, c.Blue);
    } else BackgroundColor = syscolor::Window;

    const Buffers need = BuffersFor(*picture_, options_);
    if (need.background) background_ = BufferOf(canvas, rect_, kept_, std::nullopt);
    if (need.backupAndFrame) {
        backup_ = BufferOf(canvas, rect_, kept_, BackgroundColor);
        frameBuffer_ = std::make_unique<TBitmap>();
        frameBuffer_->SetSize(kept_.Width(), kept_.Height());
        frameBuffer_->Canvas().FillRect(kept_, BackgroundColor);
    }
    dither_ = picture_->DoDither();
    for (int i = 0; i < picture_->Count(); ++i) rendered_.push_back(picture_->Images(i).Rendered());
    ++liveCount;
    if (painterRef_) *painterRef_ = this;
}

TGIFPainter::~TGIFPainter() {
    CleanUp();
    --liveCount;
}

void TGIFPainter::Start() {
    if (!HasThread()) return;
    std::thread([this] { ThreadMain(); }).detach();
}

void TGIFPainter::ThreadMain() {
    Execute();
    // An error of a run on its own thread has no handler to go to: the animation ends
    // where it stands and the window goes on (SavedError keeps it for the hooks).
    Synchronize([this] { CleanUp(); });
    delete this;
}

void TGIFPainter::Stop() {
    stopped_ = true;
    if (hasEvent_) wakeUp_.Set();
    WakeSynchronizeWaiters();
}

// Window thread: detaches the painter from its picture and frees the buffers.
void TGIFPainter::CleanUp() {
    if (picture_) {
        std::lock_guard lock(picture_->PainterLock());
        std::erase(picture_->Painters(), this);
        if (painterRef_ && *painterRef_ == this) *painterRef_ = nullptr;
        picture_ = nullptr;
    }
    backup_.reset();
    frameBuffer_.reset();
    background_.reset();
}

void TGIFPainter::Detach() {
    picture_ = nullptr;
    painterRef_ = nullptr;
}

void TGIFPainter::OnWindowThread(const std::function<void()>& work) {
    if (HasThread()) Synchronize(work, &stopped_);
    else work();
}

void TGIFPainter::CallHook(const TGIFPainterHook& hook) {
    if (hook) OnWindowThread([&] { hook(this); });
}

void TGIFPainter::Execute() {
    try {
        Run();
    } catch (...) {
        SavedError = std::current_exception();
        Stop();
    }
}

// The passes over the frames, as the loop count and the options ask.
void TGIFPainter::Run() {
    ActiveImage = 0;
    CallHook(OnStartPaint);
    started_ = false;
    Pass pass;
    pass.delay = HasThread() ? 0 : 1;
    pass.mark = Clock().Now();
    OldDisposal = dmNoDisposal;
    do {
        ActiveImage = pass.start;
        if (Started()) CallHook(OnLoop);
        while (picture_ && ActiveImage >= 0 && ActiveImage < picture_->Count() && !Stopped())
            if (!ShowFrame(pass)) break;
        if (pass.loops > 0) --pass.loops;
    } while ((options_ & goPaintAnimate) && (options_ & goPaintRepeat) &&
             (pass.loops != 0 || (options_ & goPaintRepeatForever)) && !Stopped() && picture_);
    ActiveImage = -1;
    CallHook(OnEndPaint);
}

// One frame: the wait for it, its paint and the delay it asks for. False ends the pass.
bool TGIFPainter::ShowFrame(Pass& pass) {
    TGIFSubImage* frame = &picture_->Images(ActiveImage);
    if (frame->Empty()) return false;
    WaitForFrame(*frame, pass);
    if (Stopped()) return false;
    CallHook(OnPaint);
    if (Stopped() || !picture_ || ActiveImage < 0 || ActiveImage >= picture_->Count()) return false;
    frame = &picture_->Images(ActiveImage);
    ReadExtensions(*frame, pass);
    OnWindowThread([this] {
        PaintFrame();
        KeepFrameBitmapsWithinLimit();
    });
    OldDisposal = Disposal;
    if (Stopped()) return false;
    pass.delay = FrameDelay(*frame);
    const int painted = ActiveImage;
    CallHook(OnAfterPaint);
    if (Stopped()) return false;
    if (ActiveImage == painted) ++ActiveImage;
    return (options_ & goPaintAnimate) != 0;
}

// The bitmap is made before the wait, so the wait covers that work; on a thread of its own
// the painter makes it there, off the window thread.
void TGIFPainter::WaitForFrame(TGIFSubImage& frame, Pass& pass) {
    const bool inThread = HasThread();
    if (inThread) PrepareAhead(ActiveImage);
    if (pass.delay <= 0) {
        std::this_thread::yield();
        return;
    }
    if (!inThread) frame.Bitmap();
    const int64_t now = Clock().Now();
    int64_t wait;
    if (AnimationSpeed > 0) {
        wait = MulDivRound(
            int64_t(pass.delay) * kGIFDelayUnitMs - (now - pass.mark - pass.lastWait) / 2, 100,
            AnimationSpeed);
        pass.lastWait = wait;
    } else {
        wait = inThread ? kInfinite : 12000;
    }
    pass.mark = now;
    if (!inThread) {
        WaitInDrawCall(wait);
    } else if (wait > 0 || AnimationSpeed == 0) {
        if (Clock().Wait(wakeUp_, AnimationSpeed == 0 ? kInfinite : wait)) {
            pass.lastWait = 0;
            pass.mark = Clock().Now();
        }
    }
}

// The frame's disposal (its last graphic control extension's) and the loop count of the
// first loop extension of the run.
void TGIFPainter::ReadExtensions(TGIFSubImage& frame, Pass& pass) {
    Disposal = dmNoDisposal;
    for (const auto& extension : frame.Extensions()) {
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension.get()); loop && !pass.loopSeen) {
            pass.loopSeen = true;
            pass.loops = HasThread() && (loop->Loops == 0 || (options_ & goPaintRepeatForever))
                             ? -1
                             : loop->Loops;
            pass.start = ActiveImage;
        } else if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(extension.get())) {
            Disposal = control->Disposal();
        }
    }
}

// The frame's own (first) graphic control extension's delay, in units.
int TGIFPainter::FrameDelay(const TGIFSubImage& frame) const {
    const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
    if (!gce || gce->Delay == 0) return kGIFDefaultDelay;
    const int delay = std::max<int>(gce->Delay, kGIFMinimumDelay);
    return HasThread() ? delay : std::min(delay, kGIFMaximumDelay);
}

// Inside the draw call there is no thread to wake: sleep in short steps, serving the
// requests of other painters' threads in between, until the wait is used up or a stop.
// Other window events are not dispatched here: one of them could destroy the picture
// whose draw call this is.
void TGIFPainter::WaitInDrawCall(int64_t wait) {
    wait = std::max<int64_t>(wait, 1);
    while (wait > 0 && !Stopped()) {
        const int64_t before = Clock().Now();
        Clock().Sleep(std::min<int64_t>(wait, 100));
        wait -= std::max<int64_t>(Clock().Now() - before, 1);
        CheckSynchronize();
    }
}

void TGIFPainter::PrepareAhead(int index) {
    if (rendered_[size_t(index)] || preparedIndex_ == index) return;
    preparedIndex_ = -1;
    TGIFSubImage& frame = picture_->Images(index);
    prepared_ = frame.Prepare(frame.PaletteFromTables(dither_), dither_, frame.Transparent(),
                              [this](int) { return !Stopped(); });
    if (!prepared_.Bitmap) return;
    prepared_.Bitmap->DisplayImage();  // the conversion for the screen is done here as well
    preparedIndex_ = index;
}

// Window thread.
void TGIFPainter::PaintFrame() {
    if (!picture_) return;
    TGIFSubImage& frame = picture_->Images(ActiveImage);
    if (preparedIndex_ >= 0) {
        // A hook may have chosen another frame, or the frame been drawn meanwhile: then the
        // prepared bitmap is not needed.
        if (preparedIndex_ == ActiveImage && !frame.Rendered()) frame.Adopt(std::move(prepared_));
        prepared_ = {};
        preparedIndex_ = -1;
    }
    struct Mark {
        TGIFPainter* painter;
        TGIFSubImage& frame;
        int index;
        ~Mark() { painter->rendered_[size_t(index)] = frame.Rendered(); }
    } mark{this, frame, ActiveImage};
    const bool transparent = options_ & goPaintTransparent, tiled = options_ & goPaintTiled;
    canvas_->Lock();
    struct Unlock {
        TCanvas* canvas;
        ~Unlock() { canvas->Unlock(); }
    } unlock{canvas_};
    if (!backup_) {
        frame.Draw(*canvas_, rect_, transparent, tiled);
        started_ = true;
        return;
    }
    // Frames are placed on the whole picture; the buffers hold its kept part.
    const TRect whole{0, 0, rect_.Width(), rect_.Height()};
    TCanvas* target = nullptr;
    bool copy = false;
    switch (Disposal) {
        case dmNone:
        case dmNoDisposal:
        case dmBackground:
            target = &backup_->Canvas();
            copy = true;
            break;
        case dmPrevious:
            if (OldDisposal == dmNone || OldDisposal == dmNoDisposal) {
                target = canvas_;  // the backup buffer keeps the picture as it was before
            } else if (OldDisposal == dmBackground || OldDisposal == dmPrevious) {
                target = &frameBuffer_->Canvas();
                copy = true;
            }
            break;
        default: break;  // 4 to 7 mean nothing: the frame is not drawn
    }
    if (target) {
        if ((options_ & goPaintResetEachPass) && ActiveImage == 0) RestoreArea(frame);
        if (target == &frameBuffer_->Canvas()) target->CopyRect(kept_, backup_->Canvas(), kept_);
        frame.Draw(*target, target == canvas_ ? rect_ : whole, transparent, tiled);
        if (copy) canvas_->CopyRect(kept_.Translated(rect_.Left, rect_.Top), *target, kept_);
        if (Disposal == dmBackground) RestoreArea(frame);
    }
    started_ = true;
}

// Window thread. The frames' bitmaps kept for the next pass together take at most one
// picture's worth of pixels: a file of many frames of the largest size would otherwise
// keep them all. Beyond that the others go, and are made again when their turn comes.
void TGIFPainter::KeepFrameBitmapsWithinLimit() {
    if (!picture_) return;
    int64_t kept = 0;
    for (int i = 0; i < picture_->Count(); ++i)
        if (picture_->Images(i).Rendered())
            kept += int64_t(picture_->Images(i).Width) * picture_->Images(i).Height;
    if (kept <= kMaxPicturePixels) return;
    for (int i = 0; i < picture_->Count(); ++i) {
        TGIFSubImage& frame = picture_->Images(i);
        if (i == ActiveImage || !frame.Rendered()) continue;
        frame.FreeBitmap();
        rendered_[size_t(i)] = false;
    }
}

// Puts the frame's area of the backup buffer back to the background: what the target
// showed before the animation (transparent pictures) or the background colour.
void TGIFPainter::RestoreArea(TGIFSubImage& frame) {
    const TRect whole{0, 0, rect_.Width(), rect_.Height()};
    TCanvas& canvas = backup_->Canvas();
    for (const TRect& place : FramePlaces(frame, picture_->Width(), picture_->Height(), whole,
                                          options_ & goPaintTiled)) {
        const TRect part = place.Intersected(kept_);
        if (part.IsEmpty()) continue;
        if ((options_ & goPaintTransparent) && background_)
            canvas.CopyRect(part, background_->Canvas(), part);
        else canvas.FillRect(part, BackgroundColor);
    }
}

TGIFPainter* StartGIFPainter(TGIFImage* picture, TGIFPainter** painterRef, TCanvas& canvas,
                             GIFPaintOptions options, const TRect& rect) {
    if (picture->Empty() || rect.IsEmpty()) {
        if (painterRef) *painterRef = nullptr;
        return nullptr;
    }
    if (picture->Count() == 1) options &= GIFPaintOptions(~(goPaintInThread | goPaintAnimate));
    auto* painter = new TGIFPainter(picture, options, rect, canvas, painterRef);
    {
        std::lock_guard lock(picture->PainterLock());
        picture->Painters().push_back(painter);
    }
    painter->OnStartPaint = picture->OnStartPaint;
    painter->OnPaint = picture->OnPaint;
    painter->OnAfterPaint = picture->OnAfterPaint;
    painter->OnLoop = picture->OnLoop;
    painter->OnEndPaint = picture->OnEndPaint;
    if (painter->HasThread()) return painter;

    painter->Execute();
    std::exception_ptr error = painter->SavedError;
    delete painter;  // detaches it and clears the painter reference
    if (error) std::rethrow_exception(error);
    return nullptr;
}

}  // namespace kx
