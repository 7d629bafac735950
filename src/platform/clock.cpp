/*
 * Provides an auto-reset event and a process-wide clock that can be swapped. WaitFor waits under
 * the mutex for Set's flag and clears it on the way out, so one Set satisfies one wait. Clock()
 * reads an atomic pointer that SetClock replaces.
 */
#include "clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kx {

void TAutoResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

bool TAutoResetEvent::WaitFor(int64_t ms) {
    std::unique_lock lock(mutex_);
    // Only kInfinite waits without limit; zero or any other negative value does not wait, which
    // TryTake relies on.
    if (ms == kInfinite) cv_.wait(lock, [this] { return signalled_; });
    else if (ms > 0)
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled_; });
    const bool was = signalled_;
    // Cleared under the lock, so a single Set is taken by one caller only.
    signalled_ = false;
    return was;
}

bool TAutoResetEvent::TryTake() { return WaitFor(0); }

namespace {

class SystemClock final : public TClock {
public:
    int64_t Now() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    bool Wait(TAutoResetEvent& event, int64_t ms) override { return event.WaitFor(ms); }
    void Sleep(int64_t ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

SystemClock systemClock;
std::atomic<TClock*> current{&systemClock};

}  // namespace

TClock& Clock() { return *current.load(std::memory_order_acquire); }

void SetClock(TClock* clock) {
    // A null argument restores the built-in clock, so Clock() never dereferences null.
    current.store(clock ? clock : &systemClock, std::memory_order_release);
}

}  // namespace kx
