#include "lzw.h"

#include "platform/errors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>

namespace kx::gif {

namespace {

constexpr int kNoData = -1;
constexpr int kEndCode = -2;
constexpr int kReadCode = -3;
constexpr int kMaxString = 4097;  // the longest string a clean table entry can hold
constexpr int kSlack = 16;        // bytes past a string that the fast copy may scribble on
constexpr int kTableSize = 4096;
constexpr int kStackSize = 8192;
constexpr int64_t kSmallFrame = 1 << 16;  // pixels decoded in the decoder's own buffer
constexpr int kWidestRow = 0xFFFF;        // a GIF's sizes are 16-bit

const char* const kUnderRun = "Decoder bit buffer under-run";
const char* const kPrematureEnd = "Premature end of data";
const char* const kCircular = "Circular decoder table entry";

// Codes come out of a buffer holding the last two bytes of the previous sub-block followed
// by the current one, so that a code may straddle sub-blocks.
class BitReader {
public:
    // A new frame's data: nothing buffered, no terminator seen.
    void Start(TStream& stream, const WarningSink& warn) {
        stream_ = &stream;
        warn_ = &warn;
        current_ = last_ = 0;
        valid_ = 2;
        terminated_ = false;
    }

    // The next code of `width` bits; kNoData when the data has run out.
    inline int Get(int width) {
        if (current_ + width >= last_ && !Refill(width)) return kNoData;
        const int at = current_ >> 3;
        const uint32_t bits = uint32_t(buffer_[at]) | uint32_t(buffer_[at + 1]) << 8 |
                              uint32_t(buffer_[at + 2]) << 16;
        current_ += width;
        return int((bits >> (current_ - width - (at << 3))) & ((1u << width) - 1));
    }

    // Seeks past the sub-blocks that follow the end code.
    void SkipRest() {
        if (terminated_) return;
        for (;;) {
            uint8_t size;
            if (stream_->Read(&size, 1) != 1) return;
            if (size == 0) {
                terminated_ = true;
                return;
            }
            stream_->SetPosition(stream_->Position() + size);
        }
    }

private:
    bool Refill(int width) {
        if (terminated_) {
            if (current_ >= last_) (*warn_)(kUnderRun);
            return false;
        }
        // One sub-block is enough unless sub-blocks are tinier than a code; then more are
        // read, so that no code is ever taken from bytes that were not delivered.
        do {
            uint8_t size;
            if (stream_->Read(&size, 1) != 1) return false;
            buffer_[0] = buffer_[valid_ - 2];
            buffer_[1] = buffer_[valid_ - 1];
            int count = size;
            if (size == 0) terminated_ = true;
            const int64_t left = stream_->Remaining();
            if (count > left) {
                (*warn_)(kPrematureEnd);
                count = int(std::max<int64_t>(left, 0));
            }
            if (count) stream_->Read(buffer_ + 2, size_t(count));
            valid_ = count + 2;
            current_ = current_ - last_ + 16;
            last_ = valid_ * 8;
        } while (current_ + width > last_ && !terminated_);
        // After the terminator, bits short of a whole code are padding.
        return current_ + width <= last_;
    }

    friend class Decoder;  // its fast loop keeps the bit position in a register
    TStream* stream_ = nullptr;
    const WarningSink* warn_ = nullptr;
    uint8_t buffer_[2 + 255 + 8] = {};
    int current_ = 0, last_ = 0, valid_ = 2;
    bool terminated_ = false;
};

// The decoder state is made once per thread and kept for every later frame: a new frame
// sets up only the literal entries and what a clear code resets. Table entries at or above
// next free read as the reset leaves them (prefix 0, suffix 0): they are never read from
// the arrays, so a clear code writes two entries instead of the whole table.
class Decoder {
public:
    void Start(TStream& stream, const WarningSink& warn, int minSize) {
        bits_.Start(stream, warn);
        minSize_ = std::min(minSize, 8);
        clear_ = 1 << minSize_;
        end_ = clear_ + 1;
        // Literals: only the ones a frame with a smaller minimum size used as other entries
        // (or that were never set) are written again.
        for (int i = literals_; i < clear_; ++i) {
            prefix_[i] = 0;
            suffix_[i] = uint8_t(i);
            root_[i] = uint8_t(i);
            length_[i] = 1;
        }
        literals_ = clear_;  // this frame's entries from the clear code on are not literals
        // Until the first (forced) clear code, next free stands at the clear code: every entry
        // from there on reads as reset.
        next_ = clear_;
        first_ = old_ = pending_ = 0;
        firstRequest_ = true;
        previous_ = -1;
    }

    // Delivers the next string into out (at most room values). Returns its length, kNoData
    // or kEndCode; the part that did not fit is remembered as pending.
    int Step(uint8_t* out, int64_t room, int code = kReadCode) {
        // The first request answers the clear code: the table is reset before any real code.
        if (code == kReadCode) code = firstRequest_ ? clear_ : bits_.Get(width_);
        firstRequest_ = false;
        previous_ = -1;
        if (code < 0) return kNoData;
        if (code == clear_) {
            Reset();
            do code = bits_.Get(width_);
            while (code == clear_);
            if (code < 0) return kNoData;
            first_ = old_ = code;
            if (room > 0) out[0] = uint8_t(code);
            pending_ = room > 0 ? 0 : 1;
            return 1;
        }
        if (code == end_) {
            bits_.SkipRest();
            return kEndCode;
        }
        const int incoming = code;
        int length, newFirst;
        if (code < next_ && length_[code]) {
            length = length_[code];
            newFirst = root_[code];
            WriteChain(out, room, code, length, length);
        } else if (code >= next_ && old_ < next_ && length_[old_]) {
            // The string of the previous code followed by its own first value.
            length = length_[old_] + 1;
            newFirst = root_[old_];
            WriteChain(out, room, old_, length - 1, length);
            if (room >= length) out[length - 1] = uint8_t(first_);
        } else {
            length = WalkDamaged(out, room, code, newFirst);
        }
        pending_ = room >= length ? 0 : int(length - std::max<int64_t>(room, 0));
        Define(next_, limit_, width_, old_, newFirst, -1);
        old_ = incoming;
        first_ = newFirst;
        return length;
    }

    // The common case without the stack: literal codes and clean table entries, each string
    // copied from where it was last written when that is known. Strings start before `stop`
    // and may run up to a longest string plus kSlack past it (the caller's buffer has that
    // tail). Stops at anything else: that code goes through Step. Returns the new position;
    // `special` is then the code left over, kNoData, or kReadCode.
    int64_t Fast(uint8_t* out, int64_t pos, int64_t stop, int& special) {
        special = kReadCode;
        if (firstRequest_) return pos;
        // The state lives in locals here: stores through `out` may alias any member, and
        // the compiler would reload each of them after every pixel written.
        const int clear = clear_, end = end_;
        int next = next_, old = old_, first = first_, width = width_, limit = limit_;
        int64_t previous = previous_;
        // The length of the old code's clean string, 0 when it is not one: a clean old
        // code lets the next entry be defined from these locals instead of the tables.
        int oldLength = old < next && length_[old] && root_[old] == first ? length_[old] : 0;
        int current = bits_.current_, last = bits_.last_;
        const uint8_t* const buffer = bits_.buffer_;
        while (pos < stop) {
            int code;
            if (current + width < last) {
                uint32_t bits;
                std::memcpy(&bits, buffer + (current >> 3), 4);  // the buffer has a tail
                if constexpr (std::endian::native == std::endian::big)
                    bits = __builtin_bswap32(bits);
                code = int((bits >> (current & 7)) & ((1u << width) - 1));
                current += width;
            } else {
                bits_.current_ = current;
                code = bits_.Get(width);  // the next sub-block, or no more data
                current = bits_.current_;
                last = bits_.last_;
            }
            int length, newFirst;
            if (code < clear) {
                if (code < 0) {
                    special = kNoData;
                    break;
                }
                out[pos] = uint8_t(code);
                length = 1;
                newFirst = code;
            } else if (code > end && code < next && length_[code]) {
                length = length_[code];
                newFirst = root_[code];
                const int64_t from = offset_[code];
                if (from >= 0) CopyChunks(out + pos, out + from, length);
                else WriteChain(out + pos, length, code, length, length);
            } else if (code == next && old < next && length_[old] && first == root_[old]) {
                length = length_[old] + 1;
                newFirst = root_[old];
                Copy(out, pos, old, length - 1);
                out[pos + length - 1] = uint8_t(first);
            } else {
                special = code;
                break;
            }
            // The entry next free: the previous string followed by this one's first value,
            // written at `previous`. The old code is below next free here.
            if (oldLength && next < kTableSize) {
                // Old's clean string starts with `first` and is oldLength long.
                Put(next, limit, width, old, newFirst, first, oldLength + 1, previous);
            } else {
                Define(next, limit, width, old, newFirst, previous);
            }
            oldLength = length;
            previous = pos;
            pos += length;
            old = code;
            first = newFirst;
        }
        next_ = next;
        old_ = old;
        first_ = first;
        width_ = width;
        limit_ = limit;
        previous_ = previous;
        bits_.current_ = current;
        return pos;
    }

    int Pending() const { return pending_; }
    void TakePending() { --pending_; }
    void SetPending(int count) { pending_ = count; }
    std::vector<uint8_t>& Scratch() { return scratch_; }

private:
    // The entry `next` (next free) becomes the string of `old` followed by newFirst, whose
    // copy starts at `offset` (-1: unknown). An entry above next free reads as reset.
    inline void Define(int& next, int& limit, int& width, int old, int newFirst, int64_t offset) {
        if (next >= kTableSize) return;
        const bool known = old < next;
        // A string is cached only when its chain runs strictly downwards; entries that
        // point at later ones are followed step by step, as they may change or loop.
        Put(next, limit, width, old, newFirst, known ? root_[old] : 0,
            (known && length_[old]) ? length_[old] + 1 : 0, known ? offset : -1);
    }

    // Writes the entry next free (below the table size) and moves next free on.
    inline void Put(int& next, int& limit, int& width, int old, int newFirst, int root, int length,
                    int64_t offset) {
        prefix_[next] = uint16_t(old);
        suffix_[next] = uint8_t(newFirst);
        root_[next] = uint8_t(root);
        length_[next] = uint16_t(length);
        offset_[next] = offset;
        ++next;
        if (next >= limit && limit < kTableSize) {
            limit *= 2;
            ++width;
        }
    }

    void Reset() {
        // The clear and end entries read as the string 0, 0; the rest are undefined until
        // next free passes them.
        prefix_[clear_] = prefix_[end_] = 0;
        suffix_[clear_] = suffix_[end_] = 0;
        length_[clear_] = length_[end_] = 2;
        root_[clear_] = root_[end_] = 0;
        offset_[clear_] = offset_[end_] = -1;
        width_ = minSize_ + 1;
        limit_ = 2 * clear_;
        next_ = clear_ + 2;
        pending_ = 0;
    }

    inline void Copy(uint8_t* out, int64_t pos, int code, int length) {
        const int64_t from = code < clear_ ? -1 : offset_[code];
        if (from < 0) {
            WriteChain(out + pos, length, code, length, length);
            return;
        }
        CopyChunks(out + pos, out + from, length);
    }

    // Whole 16-byte chunks: the string ends before dst, and bytes written past it are
    // overwritten by the next ones (or restored to the fill at the end). A chunk may reach
    // past the string into dst, so it is a move (one load, one store), not a copy.
    static inline void CopyChunks(uint8_t* dst, const uint8_t* src, int length) {
        for (int i = 0; i < length; i += kSlack) std::memmove(dst + i, src + i, kSlack);
    }

    // Writes the first min(room, total) values of a string whose first `chainLength` values
    // are the chain of `code` (written backwards from its last value).
    inline void WriteChain(uint8_t* out, int64_t room, int code, int chainLength, int total) {
        int c = code;
        int n = chainLength;
        if (room < total) {
            const int keep = int(std::min<int64_t>(std::max<int64_t>(room, 0), chainLength));
            for (int skip = chainLength - keep; skip > 0; --skip) c = prefix_[c];
            n = keep;
        }
        for (; n > 0; --n) {
            out[n - 1] = suffix_[c];
            c = prefix_[c];
        }
    }

    // A chain through entries that may point forwards: followed one entry at a time on the
    // output stack, which bounds it; a loop is an error.
    int WalkDamaged(uint8_t* out, int64_t room, int code, int& newFirst) {
        int sp = 0;
        auto push = [&](int value) {
            if (sp == kStackSize) throw GIFException(kCircular);
            stack_[sp++] = uint8_t(value);
        };
        if (code >= next_) {
            push(first_);
            code = old_;
        }
        while (code >= clear_) {
            const bool known = code < next_;
            push(known ? suffix_[code] : 0);
            const int prefix = known ? prefix_[code] : 0;
            if (prefix == code) throw GIFException(kCircular);
            code = prefix;
        }
        newFirst = suffix_[code];
        push(newFirst);
        const int n = int(std::min<int64_t>(std::max<int64_t>(room, 0), sp));
        for (int i = 0; i < n; ++i) out[i] = stack_[sp - 1 - i];
        return sp;
    }

    BitReader bits_;
    int minSize_ = 0, clear_ = 0, end_ = 0, width_ = 0, next_ = 0, limit_ = 0;
    int first_ = 0, old_ = 0, pending_ = 0;
    bool firstRequest_ = true;
    int literals_ = 0;  // entries 0 .. literals_ - 1 hold their literal values
    uint16_t prefix_[kTableSize];
    uint8_t suffix_[kTableSize];
    uint8_t root_[kTableSize];
    uint16_t length_[kTableSize];
    int64_t offset_[kTableSize];  // where the entry's string was written, or -1
    int64_t previous_ = -1;       // where the last string was written by the fast loop
    uint8_t stack_[kStackSize];
    std::vector<uint8_t> scratch_;  // the output of small frames, before the exact copy
};

// This thread's decoder, or a fresh one when a warning handler decodes another frame while
// this thread's is in use.
class DecoderLease {
public:
    DecoderLease() {
        thread_local std::unique_ptr<Decoder> kept;
        thread_local bool busy = false;
        if (busy) {
            own_ = std::make_unique<Decoder>();
            decoder_ = own_.get();
            return;
        }
        if (!kept) kept = std::make_unique<Decoder>();
        decoder_ = kept.get();
        busy_ = &busy;
        busy = true;
    }
    ~DecoderLease() {
        if (busy_) *busy_ = false;
    }
    DecoderLease(const DecoderLease&) = delete;
    DecoderLease& operator=(const DecoderLease&) = delete;
    Decoder& operator*() const { return *decoder_; }
    Decoder* operator->() const { return decoder_; }

private:
    std::unique_ptr<Decoder> own_;
    Decoder* decoder_ = nullptr;
    bool* busy_ = nullptr;
};

}  // namespace

FramePixels::FramePixels(int width, int height, bool interlaced, uint8_t fill)
    : width_(std::clamp(width, 0, kWidestRow)),
      height_(std::max(height, 0)),
      interlaced_(interlaced),
      fill_(fill) {}

// Rows a frame's data never reached read as its fill value: one shared row of the widest
// width per value, so that frames (a file may hold thousands) keep none of their own.
static const uint8_t* FillRow(uint8_t fill) {
    static std::once_flag made[256];
    static std::unique_ptr<uint8_t[]> rows[256];
    std::call_once(made[fill], [fill] {
        rows[fill] = std::make_unique<uint8_t[]>(size_t(kWidestRow));
        std::memset(rows[fill].get(), fill, size_t(kWidestRow));
    });
    return rows[fill].get();
}

int FramePixels::StoredRows() const { return width_ ? int(rows_.size() / size_t(width_)) : 0; }

int FramePixels::CoveredRows() const {
    const int stored = std::min(StoredRows(), height_);
    if (!interlaced_ || stored == height_) return stored;
    const int firstPass = (height_ + 7) / 8;
    return stored >= firstPass ? height_ : (stored == 0 ? 0 : 8 * (stored - 1) + 1);
}

const uint8_t* FramePixels::Row(int y) const {
    const int index = interlaced_ ? DeliveryIndexOf(y, height_) : y;
    if (index >= 0 && index < StoredRows()) return rows_.data() + size_t(index) * size_t(width_);
    return FillRow(fill_);
}

std::vector<uint8_t> FramePixels::Flatten() const {
    std::vector<uint8_t> all(size_t(width_) * size_t(height_));
    for (int y = 0; y < height_; ++y)
        std::memcpy(all.data() + size_t(y) * size_t(width_), Row(y), size_t(width_));
    return all;
}

int DeliveryIndexOf(int row, int height) {
    const int pass1 = (height + 7) / 8, pass2 = (height + 3) / 8, pass3 = (height + 1) / 4;
    if (row % 8 == 0) return row / 8;
    if (row % 8 == 4) return pass1 + row / 8;
    if (row % 4 == 2) return pass1 + pass2 + row / 4;
    return pass1 + pass2 + pass3 + row / 2;
}

FramePixels DecodeFrame(TStream& stream, int width, int height, bool interlaced, uint8_t fill,
                        const WarningSink& warn) {
    FramePixels pixels(width, height, interlaced, fill);
    uint8_t minSize;
    if (stream.Read(&minSize, 1) != 1) return pixels;

    DecoderLease decoder;
    decoder->Start(stream, warn, minSize);
    const int64_t total = int64_t(pixels.Width()) * pixels.Height();
    // Every buffer has a tail past the pixels it may hold, so that the fast loop can write a
    // whole string that starts before the end, however short the frame.
    constexpr int64_t kTail = kMaxString + kSlack;
    // A small frame is decoded into the decoder's own buffer and copied out at its exact
    // size; a large one straight into its own, which then keeps a tail of a few KB.
    const bool small = total <= kSmallFrame;
    std::vector<uint8_t>& out = small ? decoder->Scratch() : pixels.Buffer();
    // Grow with what the data yields, four times at a step: a header may promise far more
    // than the stream holds, and a file may hold thousands of such frames, so no frame takes
    // more than a quarter of a megabyte before its data has shown it needs more.
    int64_t capacity = std::min(total, 4 * kSmallFrame);  // pixels held, the tail aside
    if (small) {
        // Not filled: every byte below the end is written, the rest of the last row is
        // filled at the end.
        out.resize(size_t(kSmallFrame + kTail));
    } else {
        out.assign(size_t(capacity + kTail), fill);
    }

    int64_t pos = 0;
    while (pos < total) {
        if (capacity - pos < kStackSize && capacity < total) {
            capacity = std::min(total, std::max(capacity * 4, pos + kStackSize));
            out.resize(size_t(capacity + kTail), fill);
        }
        int code = kReadCode;
        const int64_t end = decoder->Fast(out.data(), pos, capacity, code);
        // Restore what the chunked copies wrote past the last string.
        std::fill(out.data() + end, out.data() + end + kSlack, fill);
        if (end > total) {
            // The last string runs past the frame: the rest of it is still to come.
            decoder->SetPending(int(end - total));
            pos = total;
            break;
        }
        pos = end;
        if (code == kNoData) break;
        if (code == kReadCode && pos >= capacity) continue;
        const int64_t room = capacity - pos;  // above 0: Fast stops on a code only before capacity
        const int got = decoder->Step(out.data() + pos, room, code);
        if (got < 0) break;
        pos += std::min<int64_t>(got, room);
    }
    // One more value: for well-formed data this meets the end code and skips the rest of
    // the frame's sub-blocks, so the stream stands after the block terminator.
    uint8_t nowhere = 0;
    if (decoder->Pending() > 0) decoder->TakePending();
    else decoder->Step(&nowhere, 0);

    const int64_t rows = pixels.Width() ? (pos + pixels.Width() - 1) / pixels.Width() : 0;
    const size_t keep = size_t(rows) * size_t(pixels.Width());
    std::fill(out.data() + pos, out.data() + keep, fill);
    if (small) {
        pixels.Buffer().assign(out.begin(), out.begin() + int64_t(keep));
    } else {
        out.resize(keep);
        if (keep < out.capacity() / 2) out.shrink_to_fit();
    }
    return pixels;
}

}  // namespace kx::gif
