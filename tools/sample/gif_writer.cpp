#include "gif_writer.h"

#include <stdexcept>

namespace kx::sample {

namespace {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(unsigned code, int bits) {
        acc_ |= static_cast<uint32_t>(code) << used_;
        used_ += bits;
        while (used_ >= 8) {
            out_.push_back(static_cast<uint8_t>(acc_ & 0xFF));
            acc_ >>= 8;
            used_ -= 8;
        }
    }
    void Flush() {
        if (used_ > 0) out_.push_back(static_cast<uint8_t>(acc_ & 0xFF));
        acc_ = 0;
        used_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t acc_ = 0;
    int used_ = 0;
};

void PutWord(std::string& s, int v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

std::vector<uint8_t> LzwCompress(const std::vector<uint8_t>& indices, int minCodeSize) {
    const unsigned clear = 1u << minCodeSize;
    const unsigned eoi = clear + 1;
    // The table stops one short of 4096 entries and starts afresh, as most encoders do,
    // so that no decoder has to handle a completely full table.
    constexpr unsigned kLimit = 4095;
    std::vector<uint16_t> child(4096 * 256, 0);  // (prefix code, next byte) -> code, 0 = none

    std::vector<uint8_t> out;
    BitWriter bits(out);
    int codeSize = minCodeSize + 1;
    unsigned next = eoi + 1;  // next entry of our table
    unsigned seen = eoi + 1;  // next entry of the reader's table, one step behind ours
    bool firstAfterClear = true;

    // Every code is written at the width the reader will expect for it: the reader adds an
    // entry for each code but the first after a clear, and widens when its table fills a width.
    auto emit = [&](unsigned code) {
        bits.Put(code, codeSize);
        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = seen = eoi + 1;
            firstAfterClear = true;
            std::fill(child.begin(), child.end(), 0);
            return;
        }
        if (!firstAfterClear) ++seen;
        firstAfterClear = false;
        if (seen == (1u << codeSize) && codeSize < 12) ++codeSize;
    };

    emit(clear);
    if (indices.empty()) {
        emit(eoi);
        bits.Flush();
        return out;
    }
    unsigned prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const uint8_t c = indices[i];
        if (c >= clear) throw std::invalid_argument("palette index out of range");
        const unsigned found = child[prefix * 256 + c];
        if (found != 0) {
            prefix = found;
            continue;
        }
        emit(prefix);
        if (next < kLimit) {
            child[prefix * 256 + c] = static_cast<uint16_t>(next++);
        } else {
            emit(clear);
        }
        prefix = c;
    }
    emit(prefix);
    emit(eoi);
    bits.Flush();
    return out;
}

std::string EncodeGif(const GifPicture& p) {
    if (p.width <= 0 || p.height <= 0 || p.width > 0xFFFF || p.height > 0xFFFF)
        throw std::invalid_argument("picture size out of range");
    if (p.palette.empty() || p.palette.size() > 256) throw std::invalid_argument("palette size");
    const bool animated = p.frames.size() > 1;

    std::string s = "GIF89a";
    PutWord(s, p.width);
    PutWord(s, p.height);
    s.push_back(static_cast<char>(0xF7));  // global table of 256 entries, 8 bits per primary
    s.push_back(0);                        // background colour index
    s.push_back(0);                        // no aspect ratio
    for (size_t i = 0; i < 256; ++i) {
        const uint32_t rgb = i < p.palette.size() ? p.palette[i] : 0;
        s.push_back(static_cast<char>((rgb >> 16) & 0xFF));
        s.push_back(static_cast<char>((rgb >> 8) & 0xFF));
        s.push_back(static_cast<char>(rgb & 0xFF));
    }
    if (animated) {
        s += "\x21\xFF\x0B"
             "NETSCAPE2.0";
        s += std::string("\x03\x01\x00\x00\x00", 5);  // loop count 0 = for ever
    }
    for (const GifFrame& f : p.frames) {
        if (f.indices.size() != static_cast<size_t>(p.width) * p.height)
            throw std::invalid_argument("frame size");
        if (animated) {
            s += "\x21\xF9\x04";
            s.push_back(0x04);  // disposal: leave the frame in place; no transparency
            PutWord(s, f.delayCs);
            s.push_back(0);
            s.push_back(0);
        }
        s.push_back(0x2C);
        PutWord(s, 0);
        PutWord(s, 0);
        PutWord(s, p.width);
        PutWord(s, p.height);
        s.push_back(0);  // no local table, not interlaced
        s.push_back(8);  // minimum code size
        const std::vector<uint8_t> data = LzwCompress(f.indices, 8);
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t n = std::min<size_t>(255, data.size() - at);
            s.push_back(static_cast<char>(n));
            s.append(reinterpret_cast<const char*>(data.data() + at), n);
        }
        s.push_back(0);
    }
    s.push_back(0x3B);
    return s;
}

}  // namespace kx::sample
