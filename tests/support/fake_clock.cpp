#include "fake_clock.h"

namespace kx::test {

FakeClock::FakeClock(int64_t start) : now_(start) { SetClock(this); }
FakeClock::~FakeClock() { SetClock(nullptr); }

int64_t FakeClock::Now() {
    std::lock_guard lock(mutex_);
    return now_;
}

bool FakeClock::Wait(TAutoResetEvent& event, int64_t ms) {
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

void FakeClock::Sleep(int64_t ms) {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(ms);
    now_ += ms;
}

void FakeClock::Advance(int64_t ms) {
    std::lock_guard lock(mutex_);
    now_ += ms;
}

void FakeClock::SetBlocking(bool block) {
    std::lock_guard lock(mutex_);
    block_ = block;
}

std::vector<int64_t> FakeClock::Waits() {
    std::lock_guard lock(mutex_);
    return waits_;
}

std::vector<int64_t> FakeClock::Sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

}  // namespace kx::test
