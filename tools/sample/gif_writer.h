// A small GIF89a writer for the sample pictures: one global colour table of 256 entries,
// LZW-compressed frames, optional looping animation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kx::sample {

struct GifFrame {
    std::vector<uint8_t> indices;  // width * height palette indices, row by row
    int delayCs = 0;               // display time in hundredths of a second (animations)
};

struct GifPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB, at most 256 entries
    std::vector<GifFrame> frames;
};

// The bytes of a GIF file. With more than one frame the file carries a graphic control
// extension per frame and a NETSCAPE2.0 block that loops forever.
std::string EncodeGif(const GifPicture& picture);

// LZW code stream of one frame (without the sub-block framing), for the given minimum
// code size. Exposed so the encoder can be checked on its own.
std::vector<uint8_t> LzwCompress(const std::vector<uint8_t>& indices, int minCodeSize);

}  // namespace kx::sample
