// Code page 1251: the program's only 8-bit text encoding. Conversion to Unicode happens
// only where text meets the screen, the terminal or the operating system. The UTF-8 forms
// need no toolkit: the command line's quick search runs without it.
#pragma once
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

QString ToUnicode(std::string_view bytes);
// Characters outside code page 1251 become '?'.
std::string FromUnicode(const QString& text);

std::string Cp1251ToUtf8(std::string_view bytes);
// Characters outside code page 1251 become '?', as do bytes that are no UTF-8 (each such
// byte one '?', a character beyond U+FFFF two, as FromUnicode gives for the toolkit's text).
std::string Utf8ToCp1251(std::string_view utf8);
// The text with each byte that is no UTF-8 replaced by U+FFFD, as the toolkit reads it.
std::string WellFormedUtf8(std::string_view utf8);
// How many bytes from the start are valid UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF); sets multiByte when a sequence among them is longer than one byte.
size_t ValidUtf8Length(std::string_view text, bool& multiByte);

// The Unicode character of a 1251 byte (inline: it runs for every byte of every cell shown),
// and the byte of a character (-1: none).
extern const char16_t* const kCp1251Upper;  // the characters of bytes 0x80-0xFF
inline char16_t Cp1251Unicode(unsigned char byte) {
    return byte < 0x80 ? char16_t(byte) : kCp1251Upper[byte - 0x80];
}
int Cp1251Byte(char32_t character);

// Locale-aware case mapping of the Russian Windows locale, byte for byte.
std::string LowerCase(std::string_view bytes);
std::string UpperCase(std::string_view bytes);
bool SameText(std::string_view a, std::string_view b);  // equal without regard to letter case

}  // namespace kx
