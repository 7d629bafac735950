// Code page 1251: the program's only 8-bit text encoding. Conversion to Unicode happens
// only where text meets the screen or the operating system.
#pragma once
#include <QString>
#include <string>
#include <string_view>

namespace kx {

QString ToUnicode(std::string_view bytes);
// Characters outside code page 1251 become '?'.
std::string FromUnicode(const QString& text);

// Locale-aware case mapping of the Russian Windows locale, byte for byte.
std::string LowerCase(std::string_view bytes);
std::string UpperCase(std::string_view bytes);
bool SameText(std::string_view a, std::string_view b);  // equal without regard to letter case

}  // namespace kx
