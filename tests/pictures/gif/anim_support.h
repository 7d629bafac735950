// Test side of the animation: a clock the test drives, and helpers that run painters to
// their end while serving their window-thread work.
#pragma once
#include "gif_writer.h"

#include "pictures/gif/gif.h"
#include "pictures/gif/painter.h"
#include "platform/clock.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace kx::test {

// Waits return at once and move time on by their length, unless the event is already set.
// An endless wait, and every wait while `block` is on, really blocks until the event is set.
class FakeClock : public TClock {
public:
    FakeClock() { SetClock(this); }
    ~FakeClock() override { SetClock(nullptr); }

    int64_t Now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    bool Wait(TAutoResetEvent& event, int64_t ms) override {
        bool blocking;
        {
            std::lock_guard lock(mutex_);
            waits_.push_back(ms);
            blocking = ms == kInfinite || block_;
        }
        if (blocking) return event.WaitFor(kInfinite);
        if (event.TryTake()) return true;
        Advance(ms);
        return false;
    }
    void Sleep(int64_t ms) override {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(ms);
        now_ += ms;
    }
    void Advance(int64_t ms) {
        std::lock_guard lock(mutex_);
        now_ += ms;
    }
    void SetBlocking(bool block) {
        std::lock_guard lock(mutex_);
        block_ = block;
    }
    std::vector<int64_t> Waits() {
        std::lock_guard lock(mutex_);
        return waits_;
    }
    std::vector<int64_t> Sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    std::mutex mutex_;
    int64_t now_ = 1000;
    bool block_ = false;
    std::vector<int64_t> waits_, sleeps_;
};

// Serves window-thread work until the condition holds. A hang is a failure, not a timing:
// the limit is far beyond any normal run.
inline bool ServeUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        CheckSynchronize(1);
    }
    return true;
}

// Until every painter of the process has ended and freed itself.
inline bool ServeUntilNoPainters() {
    return ServeUntil([] { return TGIFPainter::LiveCount() == 0; });
}

inline std::unique_ptr<TGIFImage> LoadGif(const std::string& bytes) {
    auto image = std::make_unique<TGIFImage>();
    TMemoryStream stream(bytes);
    image->LoadFromStream(stream);
    return image;
}

struct Surface {
    QImage image;
    TCanvas canvas;
    explicit Surface(int w, int h, QRgb fill = 0xffffffff)
        : image(w, h, QImage::Format_RGB32), canvas(&image) {
        image.fill(fill);
    }
};

}  // namespace kx::test
