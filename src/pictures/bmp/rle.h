// Run-length encoded 4- and 8-bit pixels (RLE4 and RLE8), as bitmap files and the bitmaps
// inside metafile records hold them. One decoder for both, so that they follow the same
// rules.
#pragma once
#include <QImage>
#include <QRgb>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kx {

// Larger pictures are refused: a few bytes of runs could otherwise ask for any amount of
// memory.
constexpr int64_t kMaxRunLengthPixels = int64_t{1} << 26;

// Decodes `data` into a true-colour image of `width` x `height` that starts black: pixels
// skipped by end of line, delta or an early end stay black, runs past the right edge are cut
// off there, and data ending early end the decoding. `fourBits`: RLE4, else RLE8. Indices
// past the end of `colours` show black. Rows run bottom-up unless `topDown`. A null image
// when the size is not positive, above kMaxRunLengthPixels, or cannot be allocated.
QImage DecodeRunLength(std::string_view data, int width, int height, bool topDown, bool fourBits,
                       const std::vector<QRgb>& colours);

}  // namespace kx
