// Characters that a marking printed on a 1 mm body makes hard to tell apart, and the
// "similar" relation between codes built on them. Bytes are code page 1251; in a UTF-8
// base only ASCII bytes take part (its other bytes compare exactly).
#pragma once
#include "base/base_file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// The look-alike groups, one string of 1251 bytes per group. The one table; the README
// lists it for users.
extern const std::string_view kLookAlikeGroups[];
extern const size_t kLookAlikeGroupCount;

// Two characters look alike when they are equal, the same letter in another case, or in one
// group either as printed or with both in upper case. Not transitive: 8 and b look alike
// (b is B), and so do b and 6, but 8 and 6 do not.
bool CharsLookAlike(unsigned char a, unsigned char b, BaseEncoding enc = BaseEncoding::Cp1251);

// Two texts are similar when they have the same length and look alike at every position.
bool SimilarText(std::string_view a, std::string_view b, BaseEncoding enc = BaseEncoding::Cp1251);

// The bytes that stand for the characters' classes of the transitive closure of the relation
// above: texts that are similar have equal class keys (the index sorts by them), while
// equal class keys still need SimilarText to decide.
// LookAlikeClasses(enc)[c] for each of the 256 byte values.
const unsigned char* LookAlikeClasses(BaseEncoding enc = BaseEncoding::Cp1251);
std::string LookAlikeKey(std::string_view text, BaseEncoding enc = BaseEncoding::Cp1251);

}  // namespace kx
