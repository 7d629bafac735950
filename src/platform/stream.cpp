/*
 * Reads exact or remaining byte runs from any stream, and serves a memory stream's reads from its
 * own bytes, with its position kept within their size.
 */
#include "stream.h"

#include "errors.h"

#include <algorithm>
#include <cstring>

namespace kx {

void TStream::ReadBuffer(void* buffer, size_t n) {
    if (n != 0 && Read(buffer, n) != n) ThrowReadError();
}

std::string TStream::ReadRest() {
    const int64_t left = Remaining();
    std::string out(left > 0 ? static_cast<size_t>(left) : 0, '\0');
    // Cut back to what Read returned, so a short read leaves no trailing zeros.
    out.resize(Read(out.data(), out.size()));
    return out;
}

size_t TMemoryStream::Read(void* buffer, size_t n) {
    const size_t count = std::min(n, data_.size() - pos_);
    if (count) std::memcpy(buffer, data_.data() + pos_, count);
    pos_ += count;
    return count;
}

void TMemoryStream::SetPosition(int64_t position) {
    // Clamping to 0..size (-5 gives 0) keeps the subtraction in Read from wrapping.
    pos_ =
        static_cast<size_t>(std::clamp<int64_t>(position, 0, static_cast<int64_t>(data_.size())));
}

}  // namespace kx
