#include "display.h"

#include <atomic>

namespace kx {

namespace {
std::atomic<int> g_bits{32};
}

int ScreenBitsPerPixel() { return g_bits.load(std::memory_order_relaxed); }
void SetScreenBitsPerPixel(int bits) { g_bits.store(bits, std::memory_order_relaxed); }
int ScreenPixelsPerInch() { return 96; }
int StandardIconSize() { return 32; }

}  // namespace kx
