// Resistor and capacitor codes, checked against examples from manufacturers' marking
// tables (Yageo, Vishay, Panasonic chip resistor and MLCC marking guides).
#include "lookup/value_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// Every reading of a code as "kind value", in the order ReadValueCode gives them.
std::vector<std::string> Readings(const std::string& code) {
    std::vector<std::string> out;
    for (const ComputedValue& v : ReadValueCode(code))
        out.push_back(std::string(v.kind == ComputedValue::Resistor ? "R " : "C ") +
                      FormatValue(v));
    return out;
}

TEST(ValueCodes, PublishedExamples) {
    using V = std::vector<std::string>;
    struct Case {
        std::string code;
        V want;
    };
    const Case cases[] = {
        {"103", {"R 10 kΩ", "C 10 nF"}},
        {"104", {"R 100 kΩ", "C 100 nF"}},
        {"472", {"R 4.7 kΩ", "C 4.7 nF"}},
        {"100", {"R 10 Ω", "C 10 pF"}},
        {"105", {"R 1 MΩ", "C 1 µF"}},
        {"229", {"C 2.2 pF"}},  // 9 multiplies a capacitor by 0.1; no resistor reading
        {"478", {"C 0.47 pF"}},
        {"000", {"R 0 Ω (jumper)"}},
        {"1002", {"R 10 kΩ"}},
        {"4701", {"R 4.7 kΩ"}},
        {"1000", {"R 100 Ω"}},
        {"0000", {"R 0 Ω (jumper)"}},
        {"4R7", {"R 4.7 Ω"}},
        {"R10", {"R 0.1 Ω"}},
        {"R047", {"R 0.047 Ω"}},
        {"0R", {"R 0 Ω (jumper)"}},
        {"10R0", {"R 10 Ω"}},
        {"01C", {"R 10 kΩ"}},
        {"01c", {"R 10 kΩ"}},
        {"68X", {"R 49.9 Ω"}},
        {"96D", {"R 976 kΩ"}},
        {"01Y", {"R 1 Ω"}},
        {"47R", {"R 47 Ω", "R 3.01 Ω"}},  // R-notation and EIA-96 read it differently
        // Not value codes.
        {"2F", {}},
        {"97A", {}},
        {"00A", {}},
        {"R", {}},
        {"RR1", {}},
        {"12345", {}},
        {"1 3", {}},
        {"", {}},
        {" 103", {}},
        {"1R2R", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Readings(c.code), c.want) << "code '" << c.code << "'";
}

}  // namespace
}  // namespace kx
