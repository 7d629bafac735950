// Small base files of the shapes that trouble a reader of bases: codes of mixed length and
// their repeats in both letter cases and with spaces around them, both encodings (and UTF-8
// spoilt by one stray byte, or cut inside its last character), every line break, empty
// lines, lines like the header, quotes, NUL bytes, a line longer than a read block and a
// last line with or without its break. For tests that compare two readers of the same file.
#pragma once
#include "recording.h"

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace kx::test {

// Texts worth searching in such a base (UTF-8): its codes and types, and some that no line
// can hold.
inline const std::vector<std::string>& HostileSearches() {
    static const std::vector<std::string> texts = {
        "2F", "2f",   "ZF",     "1",      "104",   "1Ft", "Д1",        "ДД",  "A",     "?1",
        "Ω1", "Code", "\"2F\"", "BC850B", "DIODE", "Тип", "2F;BC850B", "2F ", "SOT-23"};
    return texts;
}

// longLine: the length of one line's parameters, when not 0.
inline std::string HostileBase(std::mt19937& rng, size_t longLine = 0) {
    auto pick = [&rng](const auto& pool) {
        return pool[std::uniform_int_distribution<size_t>(0, std::size(pool) - 1)(rng)];
    };
    auto chance = [&rng](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
    };
    static const char* const kCodes[] = {"2F", "2f",     "ZF",   "1",  "104", "1Ft",
                                         "Д1", "ДД",     "A",    "?1", " 2F", "2F ",
                                         "",   "\"2F\"", "Code", "1",  "2F",  "Ω1"};
    static const char* const kTypes[] = {"BC850B", "DIODE", "Тип", "", "2F", "BC850B;x"};
    static const char* const kMakers[] = {"NXP", "onsemi", "Зетекс", ""};
    static const char* const kPackages[] = {"SOT-23",  "SOT23", "TO-236AB", "SOT-323",
                                            "SOD-123", "",      "sot-23"};
    static const char* const kParams[] = {"45 V", "60 Ω", "Диод", "", "NPN 5 В", "\"a;b\""};
    static const char* const kBreaks[] = {"\r\n", "\n", "\r", "\n\r"};
    // 0: code page 1251; 1: UTF-8; 2: UTF-8 with its mark; 3: UTF-8 and one stray 1251 byte;
    // 4: UTF-8 cut inside its last character.
    const int encoding = std::uniform_int_distribution<int>(0, 4)(rng);
    const std::string fixedBreak = pick(kBreaks);
    const bool mixedBreaks = chance(30);
    auto text = [&](const std::string& utf8) { return encoding == 0 ? Cp(utf8.c_str()) : utf8; };

    std::string header = "Code;Type;Maker;Pin;Package;Params";
    if (chance(60)) header += chance(50) ? ";Источник" : ";Notes;Источник";
    std::string out = encoding == 2 ? "\xEF\xBB\xBF" : "";
    if (chance(10)) out += fixedBreak;  // an empty header line
    out += text(header);
    const int lines = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int i = 0; i < lines; ++i) {
        out += mixedBreaks ? pick(kBreaks) : fixedBreak;
        if (chance(8)) continue;                        // an empty line
        if (chance(5)) out += text(header);             // a line like the header
        else if (chance(4)) out += text(pick(kCodes));  // a code alone
        else {
            std::string line = std::string(pick(kCodes)) + ";" + pick(kTypes) + ";" +
                               pick(kMakers) + ";P;" + pick(kPackages) + ";" + pick(kParams);
            if (chance(50)) line += ";https://example.com/" + std::to_string(i);
            if (chance(10)) line += ";";
            out += text(line);
        }
        if (longLine && i == 1) out += std::string(longLine, 'x');
        if (chance(3)) out += std::string(1, '\0') + (chance(50) ? "2F;after" : "");
    }
    if (encoding == 3 && !out.empty()) out.insert(out.size() / 2, "\xC4");
    if (chance(50)) out += fixedBreak;
    if (encoding == 4) out += "\xD0";
    return out;
}

}  // namespace kx::test
