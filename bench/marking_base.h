// The one generated marking-code base for every benchmark (and for anyone who needs a large,
// realistic base): 8-bit text in code page 1251, CR LF line ends, the six columns of a real
// collection. What makes it realistic, unlike a table of unique same-length codes:
//   - codes of 1 to 4 characters from the marking alphabet (digits, capitals, a few
//     lower-case letters), 2 and 3 characters the most common;
//   - codes shared by several rows (one code, many makers and types): about half of the rows
//     reuse a code seen before, popular ones far more often than others;
//   - part types of a real shape (prefix, number, suffix), Cyrillic parameters.
// The bytes depend only on the row count: a base of N rows is the first N rows of a larger one.
//
//   MarkingBase(rows)                       the file's bytes: a header and rows - 1 parts
//   WriteMarkingBase(folder, rows)          folder/Base.csv with those bytes
//   WriteMarkingDataFolder(root, {{"Big", rows}, ...})
//                                           a data folder: config.ini naming the bases,
//                                           the first one current, and each base's folder
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The sizes the benchmarks report at.
inline constexpr size_t kSmallBase = 10000;
inline constexpr size_t kLargeBase = 250000;
inline constexpr size_t kHugeBase = 1000000;

inline std::string MarkingBase(size_t rows) {
    static const char* const makers[] = {
        "NXP",       "Philips", "Infineon",   "ON Semi",   "Vishay", "Diodes Inc", "Rohm",
        "Toshiba",   "ST",      "Nexperia",   "Fairchild", "Zetex",  "Panasonic",  "Sanyo",
        "Microchip", "TI",      "Analog Dev", "Renesas",   "AOS",    "Torex"};
    static const char* const typeHeads[] = {"BC",   "BCX",  "MMBT", "BZX84C", "BAV",  "BAT",
                                            "1N",   "AO",   "SI",   "LM",     "TL",   "XC6206P",
                                            "MCP",  "PMBT", "BSS",  "2SC",    "DTC",  "RB",
                                            "SMBJ", "AP",   "FDN",  "IRLML",  "PESD", "TPS"};
    static const char* const typeTails[] = {"",   "A",   "B",     "C",   "LT1",  "W",
                                            "-7", "-TP", "332MR", "T1G", "-3.3", "WS"};
    static const char* const pinouts[] = {"SOT23-1",  "SOT23-2", "SOT23-3", "SOT23-5",  "SOT323-1",
                                          "SOD123",   "SOT89-1", "SC70-5",  "SOT363-2", "SOT143",
                                          "SOT223-1", "SOD323",  "TSOP6",   "SOT523",   "DFN2020"};
    static const char* const packages[] = {"SOT23",  "SOT323", "SOD123", "SOT23-5", "SOT89",
                                           "SC70",   "SOT363", "SOD323", "SOT223",  "SOT143",
                                           "TSOP-6", "SOT523", "SMA",    "SMB",     "DFN2020"};
    // Parameters as collections write them: Russian words (cp1251) with figures.
    static const char* const kinds[] = {
        "\xD2\xF0\xE0\xED\xE7\xE8\xF1\xF2\xEE\xF0 NPN",          // Транзистор NPN
        "\xD2\xF0\xE0\xED\xE7\xE8\xF1\xF2\xEE\xF0 PNP",          // Транзистор PNP
        "\xD1\xF2\xE0\xE1\xE8\xEB\xE8\xF2\xF0\xEE\xED",          // Стабилитрон
        "\xC4\xE8\xEE\xE4 \xD8\xEE\xF2\xF2\xEA\xE8",             // Диод Шоттки
        "\xCF\xEE\xEB\xE5\xE2\xEE\xE9 N-\xEA\xE0\xED\xE0\xEB",   // Полевой N-канал
        "\xD1\xF2\xE0\xE1\xE8\xEB\xE8\xE7\xE0\xF2\xEE\xF0 LDO",  // Стабилизатор LDO
        "\xC4\xE8\xEE\xE4",                                      // Диод
        "\xD1\xE1\xEE\xF0\xEA\xE0 \xE4\xE8\xEE\xE4\xEE\xE2"};    // Сборка диодов
    static const char* const units[] = {"V", "A", "mW", "MHz"};
    static const char alphabet[] = "0123456789ABCDEFGHJKLMNPRSTUVWXYZ";  // marking alphabet
    static const char lower[] = "abcdefhkmnprstwxyz";

    std::mt19937 rng(20240611);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    std::vector<std::string> codes;  // codes so far, for reuse
    std::string out = "Code;Type;Manufacturer;Pinout;Package;Parameters\r\n";
    out.reserve(rows * 72);
    std::string code;
    for (size_t i = 1; i < rows; ++i) {
        // About half the rows repeat an earlier code; squaring a uniform pick favours the
        // first codes made, so a few codes are shared by many rows and most by a few.
        if (!codes.empty() && pick(100) < 48) {
            const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            code = codes[static_cast<size_t>(u * u * static_cast<double>(codes.size()))];
        } else {
            const size_t roll = pick(100);
            const size_t length = roll < 4 ? 1 : roll < 38 ? 2 : roll < 82 ? 3 : 4;
            code.clear();
            for (size_t k = 0; k < length; ++k)
                code += pick(25) == 0 ? lower[pick(sizeof lower - 1)]
                                      : alphabet[pick(sizeof alphabet - 1)];
            codes.push_back(code);
        }
        out += code;
        out += ';';
        out += typeHeads[pick(std::size(typeHeads))];
        out += std::to_string(pick(10) < 3 ? pick(100) : 100 + pick(9900));
        out += typeTails[pick(std::size(typeTails))];
        out += ';';
        out += makers[pick(std::size(makers))];
        out += ';';
        out += pinouts[pick(std::size(pinouts))];
        out += ';';
        out += packages[pick(std::size(packages))];
        out += ';';
        out += kinds[pick(std::size(kinds))];
        out += ' ';
        out += std::to_string(1 + pick(99));
        out += units[pick(std::size(units))];
        if (pick(3) == 0) out += ", hFE 110-800";
        out += "\r\n";
    }
    return out;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

inline void WriteMarkingBase(const std::filesystem::path& baseFolder, size_t rows) {
    WriteBytes(baseFolder / "Base.csv", MarkingBase(rows));
}

// config.ini lists every base (the first is current), then each base gets its folder.
inline void WriteMarkingDataFolder(const std::filesystem::path& root,
                                   const std::vector<std::pair<std::string, size_t>>& bases) {
    std::string ini =
        "[General]\r\nDefaultBase=" + (bases.empty() ? "" : bases[0].first) + "\r\n[Bases]\r\n";
    for (const auto& [name, rows] : bases) ini += name + "=" + name + "\r\n";
    ini += "[Search]\r\n";
    WriteBytes(root / "config.ini", ini);
    for (const auto& [name, rows] : bases) WriteMarkingBase(root / name, rows);
}

}  // namespace bench
