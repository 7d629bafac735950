// The GIF frame decoder: variable-width LZW, codes packed least significant bit first.
// Standard library only; all decoder state lives in one fixed block, nothing is allocated
// per code. The output grows with what the data really yields, so a frame that declares a
// huge size with a tiny stream costs memory in proportion to the stream.
#pragma once
#include "platform/stream.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kx::gif {

// The decoded indices of one frame. Rows are kept in the order in which the data delivers
// them (pass order for interlaced frames); rows the data never reaches are not stored and
// read as the fill index.
class FramePixels {
public:
    FramePixels() = default;
    FramePixels(int width, int height, bool interlaced, uint8_t fill);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Interlaced() const { return interlaced_; }
    uint8_t Fill() const { return fill_; }
    // The row of picture row y (0 = top), width bytes.
    const uint8_t* Row(int y) const;
    // Rows stored (in delivery order); the rest are fill.
    int StoredRows() const;
    // Picture rows from the top down to the last one the data reached: below them every row
    // is fill. An interlaced frame's first pass spreads its rows over eight times as many.
    int CoveredRows() const;
    // The whole width x height array, top row first.
    std::vector<uint8_t> Flatten() const;

    // For the decoder: the delivery-order buffer (its size is always whole rows).
    std::vector<uint8_t>& Buffer() { return rows_; }

private:
    int width_ = 0, height_ = 0;
    bool interlaced_ = false;
    uint8_t fill_ = 0;
    std::vector<uint8_t> rows_;
};

// Where picture row `row` stands among the delivered rows.
int DeliveryIndexOf(int row, int height);

using WarningSink = std::function<void(const char* message)>;

// Decodes one frame's image data from the stream, positioned at the minimum code size
// byte. Leaves the stream after the frame's data sub-blocks when the data is well formed.
// Warnings: "Decoder bit buffer under-run", "Premature end of data". Raises GIFException
// "Circular decoder table entry" for a table entry that leads back to itself.
FramePixels DecodeFrame(TStream& stream, int width, int height, bool interlaced, uint8_t fill,
                        const WarningSink& warn);

}  // namespace kx::gif
