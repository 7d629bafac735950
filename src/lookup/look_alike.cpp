#include "lookup/look_alike.h"

#include "platform/cp1251.h"

#include <array>
#include <bitset>
#include <numeric>

namespace kx {

// Latin and digits as the marking trade confuses them, with the Cyrillic capitals that are
// drawn the same (a base typed on a Russian keyboard often mixes them): 1251 bytes.
const std::string_view kLookAlikeGroups[] = {
    "0ODQ\xCE",  // 0 O D Q, Cyrillic O
    "1ILl",      // 1 I L l
    "2Z",        // 2 Z
    "3\xC7",     // 3, Cyrillic Ze
    "5S",        // 5 S
    "6Gb",       // 6 G b
    "8B\xC2",    // 8 B, Cyrillic Ve
    "9gq",       // 9 g q
    "UV",        // U V
    "A\xC0",     // A, Cyrillic A
    "C\xD1",     // C, Cyrillic Es
    "E\xC5",     // E, Cyrillic Ie
    "H\xCD",     // H, Cyrillic En
    "K\xCA",     // K, Cyrillic Ka
    "M\xCC",     // M, Cyrillic Em
    "P\xD0",     // P, Cyrillic Er
    "T\xD2",     // T, Cyrillic Te
    "X\xD5",     // X, Cyrillic Ha
    "Y\xD3",     // Y, Cyrillic U
};
const size_t kLookAlikeGroupCount = std::size(kLookAlikeGroups);

namespace {

// The relation and its classes for one encoding of the base's bytes.
struct Relation {
    std::array<std::bitset<256>, 256> alike;
    std::array<unsigned char, 256> cls{};

    explicit Relation(bool asciiOnly) {
        static_assert(std::size(kLookAlikeGroups) <= 32);
        std::array<unsigned char, 256> upper{};
        std::array<uint32_t, 256> groups{};  // bit g: the byte is in group g
        for (size_t c = 0; c < 256; ++c)
            upper[c] =
                static_cast<unsigned char>(UpperCase(std::string(1, static_cast<char>(c)))[0]);
        for (size_t g = 0; g < kLookAlikeGroupCount; ++g)
            for (char ch : kLookAlikeGroups[g]) groups[static_cast<unsigned char>(ch)] |= 1u << g;
        for (size_t a = 0; a < 256; ++a)
            for (size_t b = 0; b < 256; ++b) {
                if (asciiOnly && (a >= 0x80 || b >= 0x80)) {
                    alike[a][b] = a == b;
                    continue;
                }
                const size_t ua = upper[a], ub = upper[b];
                alike[a][b] = a == b || ua == ub || (groups[a] & groups[b]) != 0 ||
                              (groups[ua] & groups[ub]) != 0;
            }
        // Classes of the closure: union-find over every alike pair.
        std::array<size_t, 256> parent{};
        std::iota(parent.begin(), parent.end(), size_t{0});
        auto find = [&](size_t x) {
            while (parent[x] != x) x = parent[x] = parent[parent[x]];
            return x;
        };
        for (size_t a = 0; a < 256; ++a)
            for (size_t b = a + 1; b < 256; ++b)
                if (alike[a][b]) {
                    const size_t ra = find(a), rb = find(b);
                    parent[std::max(ra, rb)] = std::min(ra, rb);
                }
        for (size_t c = 0; c < 256; ++c) cls[c] = static_cast<unsigned char>(find(c));
    }
};

const Relation& For(BaseEncoding enc) {
    static const Relation cp1251(false), utf8(true);
    return enc == BaseEncoding::Utf8 ? utf8 : cp1251;
}

}  // namespace

bool CharsLookAlike(unsigned char a, unsigned char b, BaseEncoding enc) {
    return For(enc).alike[a][b];
}

bool SimilarText(std::string_view a, std::string_view b, BaseEncoding enc) {
    if (a.size() != b.size()) return false;
    const Relation& r = For(enc);
    for (size_t i = 0; i < a.size(); ++i)
        if (!r.alike[static_cast<unsigned char>(a[i])][static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

const unsigned char* LookAlikeClasses(BaseEncoding enc) { return For(enc).cls.data(); }

std::string LookAlikeKey(std::string_view text, BaseEncoding enc) {
    const Relation& r = For(enc);
    std::string key(text);
    for (char& c : key) c = static_cast<char>(r.cls[static_cast<unsigned char>(c)]);
    return key;
}

}  // namespace kx
