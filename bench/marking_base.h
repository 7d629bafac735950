// A generated base of marking-code rows for the benchmarks that need a large one.
#pragma once
#include <random>
#include <string>

namespace bench {

// Marking-code rows as real collections have them: code; type; maker; pin-out; package;
// parameters (1251 Cyrillic among them), CR LF line ends.
inline std::string MakeMarkingBase(size_t parts) {
    static const char* const makers[] = {"NXP",    "Philips",    "Infineon", "ON Semi",
                                         "Vishay", "Diodes Inc", "Rohm",     "Toshiba"};
    static const char* const packages[] = {"SOT23", "SOT323", "SOD123", "SOT23-5",
                                           "SOT89", "SC70",   "SOT363", "SOD323"};
    static const char* const kinds[] = {
        "NPN 45V 0.1A",    "PNP 65V 0.1A",      "\xD1\xF2\xE0\xE1\xE8\xEB\xE8\xF2\xF0\xEE\xED 3.3V",
        "Schottky 40V 1A", "N-MOSFET 60V 0.3A", "\xC4\xE8\xEE\xE4 75V 0.15A"};
    std::mt19937 rng(2024);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const char alnum[] = "0123456789ABCDEFGHJKLMNPRSTUVWXYZ";
    std::string out = "Code;Type;Manufacturer;Pinout;Package;Parameters\r\n";
    std::string line;
    out.reserve(parts * 80);
    for (size_t i = 0; i < parts; ++i) {
        line.clear();
        for (size_t k = 0, n = 2 + pick(3); k < n; ++k) line += alnum[pick(sizeof alnum - 1)];
        line += ';';
        line += i % 3 ? "BC8" : "MMBT";
        line += std::to_string(10000 + i % 90000);
        line += "W-";
        line += alnum[pick(10)];
        line += ';';
        line += makers[pick(8)];
        line += ';';
        line += packages[pick(8)];
        line += "-";
        line += std::to_string(1 + pick(9));
        line += ';';
        line += packages[pick(8)];
        line += ';';
        line += kinds[pick(6)];
        line += i % 2 ? ", Ptot 250mW, SMD\r\n" : ", hFE 110-800, SMD\r\n";
        out += line;
    }
    out.shrink_to_fit();
    return out;
}

}  // namespace bench
