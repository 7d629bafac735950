#pragma once
#include <cstdint>
#include <string>

namespace kx {

// Whole-number conversion: leading spaces, one optional sign, then decimal digits or a
// hexadecimal number introduced by "$", "x", "X", "0x" or "0X"; nothing may follow and the
// value must fit in 32 bits. Raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& text);
bool TryStrToInt(const std::string& text, int32_t& value);

}  // namespace kx
