// TGIFPainter: shows the frames of an animated picture in turn, with the delays, disposal
// methods and loop count of the file. By default it runs on a thread of its own that waits
// and makes the next frame's bitmap (into a bitmap it owns); everything it does on a canvas
// or a frame, and every hook, runs on the window thread.
#pragma once
#include "pictures/gif/gif.h"
#include "platform/clock.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace kx {

// One delay unit at an animation speed of 100.
constexpr int kGIFDelayUnitMs = 12;
// The delay of a frame without a graphic control extension or with a delay of 0 (units).
constexpr int kGIFDefaultDelay = 10;
constexpr int kGIFMinimumDelay = 3;
// The longest delay of a painter running inside the draw call (units).
constexpr int kGIFMaximumDelay = 1000;

// The part of rect that a canvas can show, from rect's top left: {0, 0, width, height}. A
// box smaller than its picture shows only that part, so nothing larger is kept for it.
TRect KeptPart(const TCanvas& canvas, const TRect& rect);

class TGIFPainter {
public:
    // Stores itself in *painterRef (the picture's current painter) when given. A painter on
    // its own thread is created suspended: Start lets it run.
    TGIFPainter(TGIFImage* picture, GIFPaintOptions options, const TRect& rect, TCanvas& canvas,
                TGIFPainter** painterRef);
    ~TGIFPainter();
    TGIFPainter(const TGIFPainter&) = delete;
    TGIFPainter& operator=(const TGIFPainter&) = delete;

    // Starts the thread; it frees the painter when it ends.
    void Start();
    // Ends the run as soon as possible; a delay in progress ends at once.
    void Stop();
    // The run: passes over the frames. Errors are kept in SavedError, never thrown.
    void Execute();
    // Forgets the picture (which is going away) without touching it.
    void Detach();

    TGIFImage* Image() const { return picture_; }
    TCanvas& Canvas() const { return *canvas_; }
    const TRect& Rect() const { return rect_; }
    GIFPaintOptions DrawOptions() const { return options_; }
    bool HasThread() const { return (options_ & goPaintInThread) != 0; }
    bool Stopped() const { return stopped_.load(); }
    bool Started() const { return started_.load(); }

    int AnimationSpeed;
    // The frame being shown; -1 before and after a run. A hook that changes it keeps the
    // painter from stepping on by itself.
    int ActiveImage = -1;
    TGIFDisposal Disposal = dmNoDisposal, OldDisposal = dmNoDisposal;
    TColor BackgroundColor;
    std::exception_ptr SavedError;
    TGIFPainterHook OnStartPaint, OnPaint, OnAfterPaint, OnLoop, OnEndPaint;

    // The frame whose bitmap this painter has made on its thread and not yet handed to the
    // frame (which happens when the frame is painted); -1 when none.
    int PreparedFrame() const { return preparedIndex_; }

    // Painters that exist in the process (created and not yet freed).
    static int LiveCount();

    // The buffers a painter of the picture with these options makes, each of its target
    // rectangle's size: the background (disposal 2 with transparency), and the backup and
    // frame buffers (disposal 2 or 3; resetting each pass counts as 2).
    struct Buffers {
        bool background = false, backupAndFrame = false;
        int Count() const { return int(background) + 2 * int(backupAndFrame); }
    };
    static Buffers BuffersFor(const TGIFImage& picture, GIFPaintOptions options);

private:
    // What a run carries from frame to frame.
    struct Pass {
        int loops = 1;  // passes left; -1 for ever
        int start = 0;  // the frame a new pass starts at (that of the loop extension)
        bool loopSeen = false;
        int delay = 0;     // units the frame to come waits
        int64_t mark = 0;  // when the last wait began, and how long it was
        int64_t lastWait = 0;
    };
    void Run();
    bool ShowFrame(Pass& pass);
    void WaitForFrame(TGIFSubImage& frame, Pass& pass);
    void ReadExtensions(TGIFSubImage& frame, Pass& pass);
    int FrameDelay(const TGIFSubImage& frame) const;
    void ThreadMain();
    void CleanUp();
    void CallHook(const TGIFPainterHook& hook);
    // Runs work on the window thread for a painter on a thread of its own, else directly.
    void OnWindowThread(const std::function<void()>& work);
    void PaintFrame();
    void KeepFrameBitmapsWithinLimit();
    // Painter thread: makes the bitmap of a frame that has none, for PaintFrame to hand over.
    void PrepareAhead(int index);
    void RestoreArea(TGIFSubImage& frame);
    void WaitInDrawCall(int64_t wait);

    TGIFImage* picture_;
    TCanvas* canvas_;
    TRect rect_;
    TRect kept_;  // the part of rect_ the canvas can show: the buffers' size
    GIFPaintOptions options_;
    TGIFPainter** painterRef_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> started_{false};
    bool hasEvent_ = false;
    TAutoResetEvent wakeUp_;
    // Present only when the disposal methods of the picture need them.
    std::unique_ptr<TBitmap> backup_, frameBuffer_, background_;
    // Frame bitmaps made on the painter's own thread. The painter owns one until PaintFrame
    // gives it to its frame on the window thread, so no frame is written from two threads.
    bool dither_ = false;         // decided on the window thread at creation
    std::vector<bool> rendered_;  // per frame: has its bitmap (written by PaintFrame)
    int preparedIndex_ = -1;      // the frame `prepared_` belongs to
    TGIFFrameRendering prepared_;
};

// Creates a painter for the picture and adds it to the picture's painters. Returns nullptr
// when nothing is to be painted (empty picture, rectangle without area; *painterRef is then
// cleared) and when the painter ran inside this call (without a thread of its own); an
// error of such a run is thrown from here. A painter on its own thread is returned for the
// caller to Start.
TGIFPainter* StartGIFPainter(TGIFImage* picture, TGIFPainter** painterRef, TCanvas& canvas,
                             GIFPaintOptions options, const TRect& rect);

}  // namespace kx
