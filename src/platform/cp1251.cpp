/*
 * Converts between code page 1251 bytes and UTF-8, and maps letter case byte by byte through the
 * included tables. Utf8Sequence is the single UTF-8 validator. ValidUtf8Length uses it to find the
 * first bad byte. WellFormedUtf8 then copies that valid prefix and walks the rest, putting U+FFFD
 * in place of each bad byte. Utf8ToCp1251 passes each decoded character through Cp1251Byte.
 * Cp1251ToUtf8 goes the other way through Cp1251Unicode and AppendUtf8.
 */
#include "cp1251.h"

#include <cstdint>
#include <cstring>

namespace kx {

namespace {
#include "cp1251_tables.inc"
}

namespace {
// The length of the UTF-8 sequence at s[i] when it is a valid one (shortest form, no
// surrogate, at most U+10FFFF), else 0; its character in `c`.
size_t Utf8Sequence(const unsigned char* s, size_t n, size_t i, char32_t& c) {
    const unsigned char b = s[i];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    // The lead byte fixes the length. C0 and C1 could only start overlong two-byte forms, and F5
    // or above would pass U+10FFFF, so all of these return 0.
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        // After E0 a second byte below A0 would give a value under 0x800, which is overlong. After
        // ED the cap at 9F keeps out the surrogates D800 to DFFF.
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        // F0 needs at least 90 to reach U+10000, and F4 is capped at 8F so nothing passes
        // U+10FFFF.
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else return 0;
    // Because i < n, n - i cannot underflow; a sequence cut off at the end of the text fails here.
    if (n - i < len || s[i + 1] < lo || s[i + 1] > hi) return 0;
    // 0x7F >> len keeps 5, 4 or 3 payload bits for lengths 2, 3 or 4. For example, 0xD0 0x9F gives
    // (0x10 << 6) | 0x1F = 0x41F.
    c = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[i + k] & 0x3F);
    }
    return len;
}

void AppendUtf8(std::string& out, char32_t c) {
    // The value's range picks the length, so 0x41F (at least 0x80 and below 0x800) becomes 0xD0
    // 0x9F.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
}  // namespace

const char16_t* const kCp1251Upper = kToUnicode;

int Cp1251Byte(char32_t character) {
    if (character < 0x80) return static_cast<int>(character);
    // A linear search over the 128 upper entries; the first match wins.
    for (int i = 0; i < 128; ++i)
        if (kToUnicode[i] == character) return 0x80 + i;
    return -1;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    // Each byte becomes one to three UTF-8 bytes, so the reservation is only a lower bound.
    out.reserve(bytes.size());
    for (unsigned char c : bytes) AppendUtf8(out, Cp1251Unicode(c));
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const size_t len = Utf8Sequence(s, utf8.size(), i, c);
        if (len == 0) {
            // An invalid byte gives one '?', and decoding resumes at the next byte.
            out += '?';
            ++i;
            continue;
        }
        const int b = Cp1251Byte(c);
        if (b >= 0) out += static_cast<char>(b);
        else out.append(c >= 0x10000 ? 2 : 1, '?');
        i += len;
    }
    return out;
}

std::string WellFormedUtf8(std::string_view utf8) {
    bool multiByte = false;
    size_t valid = ValidUtf8Length(utf8, multiByte);
    // When the whole text is valid, it comes back as an unchanged copy.
    if (valid == utf8.size()) return std::string(utf8);
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    std::string out(utf8.substr(0, valid));
    for (size_t i = valid; i < utf8.size();) {
        char32_t c = 0;
        const size_t len = Utf8Sequence(s, utf8.size(), i, c);
        if (len == 0) {
            // The UTF-8 form of U+FFFD, written once for each bad byte.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(utf8.substr(i, len));
            i += len;
        }
    }
    return out;
}

size_t ValidUtf8Length(std::string_view text, bool& multiByte) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // ASCII runs a word at a time: most of any base is ASCII.
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            // The mask tests the high bit of each of the eight bytes; any non-ASCII byte sends the
            // scan to the per-sequence path.
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        char32_t c;
        const size_t len = Utf8Sequence(s, n, i, c);
        // Returns the offset of the first invalid byte. multiByte is only ever set here, never
        // cleared, so callers must start it at false.
        if (len == 0) return i;
        if (len > 1) multiByte = true;
        i += len;
    }
    return n;
}

std::string LowerCase(std::string_view bytes) {
    std::string out(bytes);
    // Each byte is mapped through the table, so the length never changes.
    for (char& c : out) c = static_cast<char>(kLower[static_cast<unsigned char>(c)]);
    return out;
}

std::string UpperCase(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) c = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    // The mapping is byte for byte, so texts of different lengths can never match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (kLower[static_cast<unsigned char>(a[i])] != kLower[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

}  // namespace kx
