#include "base/base_scan.h"

#include "platform/files.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
// The C library's header is written for C and GCC's C++: clang's C++ lacks _Bool.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kx {

namespace {

// DetectEncoding's answer for a text given in pieces: a sequence cut by a piece's end is
// checked once the next piece completes it.
class EncodingCheck {
public:
    void Feed(std::string_view piece) {
        if (head_.size() < kUtf8Bom.size())
            head_ += piece.substr(0, kUtf8Bom.size() - head_.size());
        if (!valid_ || head_ == kUtf8Bom) return;  // decided
        if (carried_ > 0) {
            const size_t take = std::min(need_ - carried_, piece.size());
            std::memcpy(carry_ + carried_, piece.data(), take);
            carried_ += take;
            piece.remove_prefix(take);
            if (carried_ < need_) return;
            carried_ = 0;
            if (ValidUtf8Length(std::string_view(carry_, need_), multiByte_) != need_) {
                valid_ = false;
                return;
            }
        }
        size_t end = piece.size();
        for (size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
            const auto c = static_cast<unsigned char>(piece[piece.size() - back]);
            if ((c & 0xC0) == 0x80) continue;  // a continuation byte
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back) {
                end = piece.size() - back;
                need_ = length;
            }
            break;
        }
        if (ValidUtf8Length(piece.substr(0, end), multiByte_) != end) {
            valid_ = false;
            return;
        }
        carried_ = piece.size() - end;
        std::memcpy(carry_, piece.data() + end, carried_);
    }

    BaseEncoding Encoding() const {
        if (head_ == kUtf8Bom) return BaseEncoding::Utf8;
        return valid_ && carried_ == 0 && multiByte_ ? BaseEncoding::Utf8 : BaseEncoding::Cp1251;
    }

private:
    std::string head_;  // the text's first bytes, for the byte-order mark
    bool valid_ = true, multiByte_ = false;
    char carry_[4];
    size_t carried_ = 0, need_ = 0;
};

#if defined(__SSE2__)
// The first 64 bytes from `at` (while 64 are left before n) that hold a CR or LF, with the
// mask of those bytes; n's side of the last whole 64 when none does.
size_t FindBreaks64(const char* b, size_t at, size_t n, uint64_t& mask) {
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    auto breaks = [&](size_t i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        return _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    };
    auto bits = [](__m128i m) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
    };
    for (; at + 64 <= n; at += 64) {
        const __m128i m0 = breaks(at), m1 = breaks(at + 16), m2 = breaks(at + 32),
                      m3 = breaks(at + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0)
            continue;
        mask = bits(m0) | bits(m1) << 16 | bits(m2) << 32 | bits(m3) << 48;
        return at;
    }
    return at;
}
#endif

#if defined(__x86_64__)
// The same, 32 bytes a step where the processor can.
__attribute__((target("avx2"))) size_t FindBreaks64Wide(const char* b, size_t at, size_t n,
                                                        uint64_t& mask) {
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
    for (; at + 64 <= n; at += 64) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at + 32));
        const __m256i m0 = _mm256_or_si256(_mm256_cmpeq_epi8(v0, cr), _mm256_cmpeq_epi8(v0, lf));
        const __m256i m1 = _mm256_or_si256(_mm256_cmpeq_epi8(v1, cr), _mm256_cmpeq_epi8(v1, lf));
        if (_mm256_testz_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m0, m1))) continue;
        mask = static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m0))) |
               static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m1))) << 32;
        return at;
    }
    return at;
}
#endif

// The lines whose field `column` is one of a few texts, found in a text given in pieces. The
// line and field rules are BaseTable's: CR, LF and CR LF end a line, ";" a field.
class LineScan {
public:
    struct Found {
        uint64_t offset;
        size_t length;
        unsigned texts;  // bit i: texts[i]
    };

    // texts: none empty, none holding a stop byte (such a text is no field's).
    LineScan(size_t column, std::vector<std::string> texts)
        : column_(column), texts_(std::move(texts)) {}

    void Feed(std::string_view piece) {
        const char* b = piece.data();
        const size_t n = piece.size();
        size_t p = 0;
        if (afterCr_) {
            afterCr_ = false;
            if (n > 0 && b[0] == '\n') p = 1;  // the LF of a CR LF cut by the piece's end
        }
        chunk_ = 0;
        mask_ = 0;
        chunkEnd_ = 0;  // none held yet
        while (p < n) {
            if (!inLine_) StartLine(at_ + p);
            const size_t e = NextBreak(b, p, n);
            Segment(b + p, e - p);
            if (e == n) break;
            EndLine(at_ + e);
            if (b[e] == '\r') {
                if (e + 1 == n) afterCr_ = true;
                p = e + 1 + (e + 1 < n && b[e + 1] == '\n');
            } else {
                p = e + 1;
            }
        }
        at_ += n;
    }

    // The text ends: a line still open ends with it.
    void End() {
        if (inLine_) EndLine(at_);
    }

    uint64_t HeaderLength() const { return headerLength_; }
    const std::vector<Found>& Lines() const { return found_; }

private:
    // The first CR or LF from p, or n. The breaks of 64 bytes at a time are found together
    // and kept as a mask until passed: one pass over the piece for all its lines.
    size_t NextBreak(const char* b, size_t p, size_t n) {
        if (p < chunkEnd_) {
            const uint64_t left = mask_ & (~uint64_t(0) << (p - chunk_));
            if (left) return chunk_ + static_cast<size_t>(std::countr_zero(left));
            p = chunkEnd_;
        }
        size_t at = p;
#if defined(__x86_64__)
        at = wide_ ? FindBreaks64Wide(b, at, n, mask_) : FindBreaks64(b, at, n, mask_);
#elif defined(__SSE2__)
        at = FindBreaks64(b, at, n, mask_);
#endif
        if (at + 64 <= n) {
            chunk_ = at;
            chunkEnd_ = at + 64;
            return at + static_cast<size_t>(std::countr_zero(mask_));
        }
        for (; at < n; ++at)
            if (b[at] == '\r' || b[at] == '\n') {
                chunk_ = at;
                chunkEnd_ = at + 1;
                mask_ = 1;
                return at;
            }
        return n;
    }

    void StartLine(uint64_t offset) {
        inLine_ = true;
        lineStart_ = offset;
        field_ = 0;
        done_ = header_;  // the header line is never a match
        header_ = false;
        hits_ = 0;
        std::fill(std::begin(matched_), std::end(matched_), 0);
        alive_ = (1u << texts_.size()) - 1;
    }

    // Bytes of the open line, without a break.
    void Segment(const char* s, size_t n) {
        if (done_) return;
        while (field_ < column_) {
            const void* semicolon = std::memchr(s, ';', n);
            if (!semicolon) return;
            const size_t skip = static_cast<size_t>(static_cast<const char*>(semicolon) - s) + 1;
            s += skip;
            n -= skip;
            ++field_;
        }
        for (size_t i = 0; i < texts_.size(); ++i) {
            if (!(alive_ & (1u << i))) continue;
            const std::string& t = texts_[i];
            const size_t take = std::min(t.size() - matched_[i], n);
            // Most lines differ at their first byte: no call for them.
            if (take > 0 && (s[0] != t[matched_[i]] ||
                             std::memcmp(s + 1, t.data() + matched_[i] + 1, take - 1) != 0)) {
                alive_ &= ~(1u << i);
                continue;
            }
            matched_[i] += take;
            if (take < n) {  // the field ends here, or goes on past the text
                alive_ &= ~(1u << i);
                if (s[take] == ';') hits_ |= 1u << i;
            }
        }
        done_ = alive_ == 0;
    }

    void EndLine(uint64_t end) {
        inLine_ = false;
        if (lineStart_ == 0) headerLength_ = end;  // only line 0 starts there
        if (!done_ && field_ == column_)
            for (size_t i = 0; i < texts_.size(); ++i)
                if ((alive_ & (1u << i)) && matched_[i] == texts_[i].size()) hits_ |= 1u << i;
        if (hits_) found_.push_back({lineStart_, static_cast<size_t>(end - lineStart_), hits_});
    }

    const size_t column_;
    const std::vector<std::string> texts_;
#if defined(__x86_64__)
    // From what the C library found out at start: asking the processor again (cpuid) is
    // slow in a virtual machine, and would cost every start of the program.
#if __has_include(<sys/platform/x86.h>)
    const bool wide_ = CPU_FEATURE_ACTIVE(AVX2);
#else
    const bool wide_ = false;
#endif
#endif
    uint64_t at_ = 0;  // the offset of the piece being fed
    bool afterCr_ = false, inLine_ = false, header_ = true;
    size_t chunk_ = 0, chunkEnd_ = 0;  // the bytes whose breaks mask_ holds
    uint64_t mask_ = 0;
    // The open line: its start, the field its bytes are in now, and per text how much of it
    // the field has matched while still alive (bit i of alive_), or whether it is a hit.
    uint64_t lineStart_ = 0;
    size_t field_ = 0;
    size_t matched_[2] = {0, 0};
    unsigned alive_ = 0, hits_ = 0;
    bool done_ = false;
    uint64_t headerLength_ = 0;
    std::vector<Found> found_;
};

// The stop bytes a field never holds.
bool HoldsStop(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return kFieldStop[static_cast<unsigned char>(c)]; });
}

// One read of the file; null when it changed under the re-reading of the lines found.
std::shared_ptr<const BaseTable> Scan(const std::string& described, size_t column,
                                      std::string_view text, size_t blockSize) {
    // The text in each encoding the file may turn out to have: bit 0 code page 1251, bit 1
    // UTF-8.
    std::vector<std::string> texts;
    std::vector<unsigned> encodingsOf;
    for (const BaseEncoding e : {BaseEncoding::Cp1251, BaseEncoding::Utf8}) {
        const unsigned bit = e == BaseEncoding::Cp1251 ? 1u : 2u;
        std::string bytes = BaseBytesOfUtf8(e, text);
        if (bytes.empty() || HoldsStop(bytes)) continue;
        if (!texts.empty() && texts.back() == bytes) {
            encodingsOf.back() |= bit;
            continue;
        }
        texts.push_back(std::move(bytes));
        encodingsOf.push_back(bit);
    }

    FileBlocks file(described, blockSize, kMaxBaseBytes, kBaseTooLarge);
    LineScan lines(column, texts);
    EncodingCheck encoding;
    uint64_t at = 0;
    size_t nul = std::string::npos;  // where the first NUL ends the text
    bool hidden = false;             // and bytes other than NULs follow it
    for (std::string_view piece = file.Next(); !piece.empty(); piece = file.Next()) {
        std::string_view rest;
        if (nul == std::string::npos) {
            const void* z = std::memchr(piece.data(), '\0', piece.size());
            const size_t textBytes =
                z ? static_cast<size_t>(static_cast<const char*>(z) - piece.data()) : piece.size();
            lines.Feed(piece.substr(0, textBytes));
            encoding.Feed(piece.substr(0, textBytes));
            if (z) {
                nul = static_cast<size_t>(at + textBytes);
                rest = piece.substr(textBytes);
            }
        } else {
            rest = piece;
        }
        if (!hidden) hidden = rest.find_first_not_of('\0') != std::string_view::npos;
        at += piece.size();
    }
    lines.End();

    // The lines found, read again: few, and far apart in a large file.
    const BaseEncoding enc = encoding.Encoding();
    const unsigned wanted = enc == BaseEncoding::Cp1251 ? 1u : 2u;
    std::string window;
    uint64_t windowAt = 0;
    std::string extract;
    // A window of a few pages: lines found are usually far apart, and each read beyond the
    // line itself is copied for nothing.
    const size_t windowSize = std::min(blockSize, size_t(16) << 10);
    auto add = [&](uint64_t offset, size_t length) {
        if (offset < windowAt || offset + length > windowAt + window.size()) {
            window = file.ReadAt(offset, std::max(length, windowSize));
            windowAt = offset;
            if (window.size() < length) return false;
        }
        extract.append(window, static_cast<size_t>(offset - windowAt), length);
        return true;
    };
    if (!add(0, static_cast<size_t>(lines.HeaderLength()))) return nullptr;
    for (const LineScan::Found& f : lines.Lines()) {
        unsigned encodings = 0;
        for (size_t i = 0; i < texts.size(); ++i)
            if (f.texts & (1u << i)) encodings |= encodingsOf[i];
        if (!(encodings & wanted)) continue;
        extract += '\n';
        if (!add(f.offset, f.length)) return nullptr;
    }
    return std::make_shared<const BaseTable>(
        BaseTable::ParseExtract(std::move(extract), enc, hidden ? nul : std::string::npos));
}

}  // namespace

LoadedTable ScanBaseFile(const std::string& described, size_t column, std::string_view text,
                         size_t blockSize, const std::function<void()>& afterRead) {
    return ReadUnchanged(
        described, [&] { return Scan(described, column, text, blockSize); }, afterRead);
}

}  // namespace kx
