// What the program asks of the screen. The screen here is true-colour; tests change the
// depth to reach the behaviour of palette displays (dithering, 8-bit JPEG output, icon choice).
#pragma once

namespace kx {

int ScreenBitsPerPixel();  // 32 unless a test sets otherwise
void SetScreenBitsPerPixel(int bits);
int ScreenPixelsPerInch();  // 96
int StandardIconSize();     // 32

}  // namespace kx
