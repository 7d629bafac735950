// The millisecond clock, sleeps and auto-reset events of the animation. Everything that
// waits goes through TClock, so tests can put a clock of their own in its place and drive
// time without the test depending on the machine's speed.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kx {

constexpr int64_t kInfinite = -1;

// An auto-reset event: Set wakes one waiter (or the next one to wait) and resets itself.
class TAutoResetEvent {
public:
    void Set();
    // Waits up to ms (kInfinite = no limit); true when the event was set.
    bool WaitFor(int64_t ms);
    // Consumes a pending set without waiting.
    bool TryTake();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

class TClock {
public:
    virtual ~TClock() = default;
    // Milliseconds since an arbitrary start.
    virtual int64_t Now() = 0;
    // Waits on the event for up to ms (kInfinite = until it is set); true when it was set.
    virtual bool Wait(TAutoResetEvent& event, int64_t ms) = 0;
    virtual void Sleep(int64_t ms) = 0;
};

// The clock in use: the system's steady clock unless a test has put its own in place.
TClock& Clock();
// nullptr puts the system clock back. Not for use while a painter runs.
void SetClock(TClock* clock);

}  // namespace kx
