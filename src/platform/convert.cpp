/*
 * Parses a 32-bit integer by hand. It skips leading spaces, then takes a sign and a hexadecimal
 * prefix, and adds up digits in 64 bits with a bound check after each one. The range check that
 * follows depends on the base. StrToInt throws when TryStrToInt fails.
 */
#include "convert.h"

#include "errors.h"

namespace kx {

bool TryStrToInt(const std::string& text, int32_t& value) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i < n && (text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Nothing after the prefix fails: "-", "$" or "0x" alone give false, while "0" alone parses as
    // decimal zero.
    if (i >= n) return false;
    uint64_t v = 0;
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Checking after each digit keeps v within 32 bits before the next multiply, so the 64-bit
        // sum never overflows.
        if (v > 0xFFFFFFFFull) return false;
    }
    if (hex) {
        // A hexadecimal literal may use all 32 bits (FFFFFFFF is -1).
        uint32_t bits = static_cast<uint32_t>(v);
        // Unsigned negation wraps: "-$1" gives 0xFFFFFFFF, which is -1, and "-$FFFFFFFF" gives 1.
        if (negative) bits = 0u - bits;
        value = static_cast<int32_t>(bits);
        return true;
    }
    // Decimal keeps the signed range: "-2147483648" passes but "2147483648" fails.
    if (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull) return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(const std::string& text) {
    int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(Format("'%s' is not a valid integer value", text));
    return value;
}

}  // namespace kx
