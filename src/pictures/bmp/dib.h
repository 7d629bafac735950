// Device-independent bitmaps as they appear inside icon files and metafile records: an
// information header, an optional colour table, and rows of pixels bottom-up (or top-down
// for a negative height). Decoding works over byte spans and checks every size against them.
#pragma once
#include <QImage>
#include <QRgb>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kx {

struct TDibHeader {
    int width = 0;
    int height = 0;        // rows of the whole image as the header states them (absolute value)
    bool topDown = false;  // negative height in the header
    int bitCount = 0;      // 1, 4, 8, 16, 24 or 32
    uint32_t compression = 0;
    uint32_t masks[3] = {0, 0, 0};  // red, green, blue for 16 and 32 bits
    std::vector<QRgb> colours;      // the colour table (opaque)
    size_t size = 0;                // bytes of header, masks and colour table together
};

// Reads the header (40 bytes or larger, or the 12-byte core header) with its masks and colour
// table from the start of `data`. False when it is malformed, uses a compression we do not
// decode, or does not fit in `data`. Run-length encoded pixels (RLE8 at 8 bits, RLE4 at 4)
// are taken only with `runLength`. A colour table larger than 256 entries is refused. With
// `paletteIndices`, the table holds 16-bit indices, not colours: they are read as grey
// levels, which keeps the sizes right.
bool ParseDibHeader(std::string_view data, TDibHeader& out, bool paletteIndices = false,
                    bool runLength = false);

// Bytes of one row of `width` pixels at `bitCount` bits, padded to 32 bits; 0 on overflow.
size_t DibRowBytes(int width, int bitCount);

// Decodes `rows` rows (at most the header's height) of pixels from `bits`. The result is
// RGB32, or ARGB32 when `withAlpha` and the image has 32 bits per pixel. False when `bits`
// is too short for the rows. Bottom-up images are turned the right way up. Run-length
// encoded pixels take all of `bits`, by the rules of the bitmap file reader.
bool DecodeDib(const TDibHeader& header, std::string_view bits, int rows, bool withAlpha,
               QImage& out);

}  // namespace kx
