// A clock the caller drives, put in place of the system clock for its lifetime. Waits return
// at once and move time on by their length, unless the event is already set; an endless wait,
// and every wait while blocking is on, really blocks until the event is set. Every wait and
// sleep is noted, so the painter's timing can be read without anything really waiting.
#pragma once
#include "platform/clock.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace kx::test {

class FakeClock : public TClock {
public:
    explicit FakeClock(int64_t start = 1000);
    ~FakeClock() override;

    int64_t Now() override;
    bool Wait(TAutoResetEvent& event, int64_t ms) override;
    void Sleep(int64_t ms) override;

    void Advance(int64_t ms);
    void SetBlocking(bool block);
    std::vector<int64_t> Waits();
    std::vector<int64_t> Sleeps();

private:
    std::mutex mutex_;
    int64_t now_;
    bool block_ = false;
    std::vector<int64_t> waits_, sleeps_;
};

}  // namespace kx::test
