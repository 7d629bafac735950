// A plain frame decoder kept beside the fast one: one value at a time through the output
// stack, straight from the textbook loop. The fast decoder must agree with it on pixels,
// warnings, errors and where it leaves the stream.
#pragma once
#include "platform/stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx::test {

struct ReferenceResult {
    std::vector<uint8_t> pixels;        // width x height, top row first
    std::vector<std::string> warnings;  // in order
    std::string error;                  // message of the error raised, if any
    int64_t endPosition = 0;            // stream position afterwards
};

ReferenceResult ReferenceDecode(TStream& stream, int width, int height, bool interlaced,
                                uint8_t fill);

}  // namespace kx::test
