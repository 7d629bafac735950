// Test side of the animation: helpers that run painters to their end while serving their
// window-thread work (the clock the test drives is FakeClock).
#pragma once
#include "drawing.h"
#include "fake_clock.h"
#include "gif_writer.h"

#include "pictures/gif/gif.h"
#include "pictures/gif/painter.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace kx::test {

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

inline constexpr auto LoadGif = &LoadGraphic<TGIFImage>;

}  // namespace kx::test
