// The one way into a handler from the toolkit: whatever a handler raises is shown in the
// error box, the rest of that handler is skipped, and the event loop carries on. No
// exception ever crosses a Qt frame.
#pragma once
#include <functional>

namespace kx {

void Guarded(const std::function<void()>& handler) noexcept;

// A handler bound to an event: each call of the result runs handler inside Guarded.
inline std::function<void()> GuardedHandler(std::function<void()> handler) {
    return [h = std::move(handler)] { Guarded(h); };
}

}  // namespace kx
