// The tolerant matches: what a technician reads off a body (maker characters around the
// code, unreadable and misread characters, a missing one) against small bases, with the
// kind, the order and the reason of every match; the filters; the package alias table.
#include "lookup/look_alike.h"
#include "lookup/maker_marks.h"
#include "lookup/matching.h"
#include "lookup/package_aliases.h"
#include "platform/cp1251.h"
#include "recording.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kx {
namespace {

std::shared_ptr<const BaseTable> Table(const std::vector<std::string>& lines) {
    std::string bytes = "Code;Type;Maker;Pin;Package;Params\r\n";
    for (const std::string& l : lines) bytes += l + "\r\n";
    return std::make_shared<const BaseTable>(BaseTable::Parse(std::move(bytes)));
}

// Two bases in code page 1251: makers' codes, and codes close to them.
class MatchingTest : public ::testing::Test {
protected:
    MatchingTest()
        : one(Table({"1F;BC847B;NXP;;SOT-23;NPN, 45 V", "K4N;MMBT5551;Diodes;;SOT-23;NPN, 160 V",
                     "2T;PMBT4403;NXP;;SOT23;PNP, 40 V", "CP;MCP120;Microchip;;SC-70;",
                     "1D;MMBTA42LT1;onsemi;;TO-236AB;NPN, 300 V", "K72;BAV70;X;;SOT-323;",
                     "K7;Z1;X;;SOD-323;" + test::Cp("Стабилитрон 5,1 В"),
                     "1F;BC847BW;NXP;;SOT-323;NPN", "JH;MMBD7000;Diodes;;SOT-23;"}),
              IndexedBase::NoIndex),
          two(Table({"IF;ALIKE;M;;SOD-123;", "1FA;LONGER;M;;SOT-89;", "F;SHORT;M;;SMA;",
                     "K42;K4TWO;M;;SOT-89;"}),
              IndexedBase::NoIndex) {}

    // Every match as "kind base:code reason".
    std::vector<std::string> Run(const char* typed, MatchFilter filter = {}, size_t cap = 0) {
        MatchQuery q;
        q.text = typed;
        q.filter = std::move(filter);
        q.shownPerKind = cap;
        result = FindMatches({&one, nullptr, &two}, q);
        std::vector<std::string> out;
        for (const Match& m : result.matches) {
            std::string code = "-";
            if (m.kind != MatchKind::Computed) {
                const IndexedBase& b = m.base == 0 ? one : two;
                code = std::to_string(m.base) + ":" + std::string(b.Table().Field(m.line, 0));
            }
            out.push_back(std::string(KindWord(m.kind)) + " " + code + " " +
                          ReasonText(m.reason, Language::English));
        }
        return out;
    }

    IndexedBase one, two;
    MatchResult result;
};

using Lines = std::vector<std::string>;

TEST_F(MatchingTest, PrintedFormsAreFoundAndExplained) {
    struct Case {
        const char* typed;
        Lines want;
    };
    const Case cases[] = {
        {"1Fp",
         {"printed 0:1F `p` after the code: Philips/NXP plant letter (Hong Kong)",
          "printed 0:1F `p` after the code: Philips/NXP plant letter (Hong Kong)",
          "printed 2:IF `1` read as `I` at place 1; `p` after the code: Philips/NXP plant letter "
          "(Hong Kong)"}},
        // Combined with a look-alike (I for 1); the maker's letter outranks the plain one.
        {"IFt",
         {"printed 0:1F `I` read as `1` at place 1; `t` after the code: Philips/NXP plant "
          "letter (Malaysia)",
          "printed 0:1F `I` read as `1` at place 1; `t` after the code: Philips/NXP plant "
          "letter (Malaysia)",
          "printed 2:IF `t` after the code: Philips/NXP plant letter (Malaysia)"}},
        // Both ways of reading it: a maker's own letter outranks a date-code shape.
        {"tK72",
         {"printed 0:K72 `t` before the code: Philips/NXP plant letter (Malaysia)",
          "printed 0:K7 `t` before the code: Philips/NXP plant letter (Malaysia); `2` after the "
          "code: onsemi date code"}},
        {"1Fs",
         {"printed 0:1F `s` after the code: Infineon/Siemens suffix letter",
          "printed 0:1F `s` after the code: Infineon/Siemens suffix letter",
          "printed 2:IF `1` read as `I` at place 1; `s` after the code: Infineon/Siemens suffix "
          "letter"}},
        // Diodes: the site prefix and the date code at once; the K is also the start of K4N.
        {"CJH", {"printed 0:JH `C` before the code: Diodes Inc. site prefix (Chengdu)"}},
        {"K4N25", {"printed 0:K4N `25` after the code: Microchip traceability digits"}},
        {"K4NA5", {"printed 0:K4N `A5` after the code: Diodes Inc. year-month date code"}},
        {"CP57", {"printed 0:CP `57` after the code: Microchip traceability digits"}},
        {"1DM", {"printed 0:1D `M` after the code: onsemi date code"}},
        // Characters no maker is known to print: still listed, after.
        {"x1D#", {"printed 0:1D `x` before the code; `#` after the code"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.typed), c.want) << c.typed;
}

// One code made by several makers: the rows of the maker who prints the characters around
// it come first, the others after them (still before characters nobody is known to print).
TEST(Matching, TheMakerWhoPrintsTheCharactersComesFirst) {
    const IndexedBase base(Table({"1F;A;Infineon Technologies;;SOT-23;", "1F;B;NXP;;SOT-23;",
                                  "1F;C;Nexperia;;SOT-23;", "1F;D;Diodes Inc.;;SOT-23;"}),
                           IndexedBase::NoIndex);
    struct Case {
        const char* typed;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"1Ft", {"B", "C", "A", "D"}},   // Philips/NXP plant letter
        {"1Fs", {"A", "B", "C", "D"}},   // Infineon
        {"K1F", {"D", "A", "B", "C"}},   // Diodes site prefix
        {"1F25", {"A", "B", "C", "D"}},  // two digits: Microchip's, no row of theirs
    };
    for (const Case& c : cases) {
        MatchQuery q;
        q.text = c.typed;
        std::vector<std::string> got;
        for (const Match& m : FindMatches({&base}, q).matches)
            if (m.kind == MatchKind::Printed) got.emplace_back(base.Table().Field(m.line, 1));
        EXPECT_EQ(got, c.types) << c.typed;
    }
}

TEST_F(MatchingTest, KindsComeInOrderThenBaseThenLine) {
    EXPECT_EQ(Run("1F"), (Lines{
                             "exact 0:1F exact",
                             "exact 0:1F exact",
                             "similar 2:IF `1` read as `I` at place 1",
                             "start 2:1FA start of `1FA`",
                             "near 2:F extra `1` at place 1",
                         }));
    EXPECT_EQ(result.found[static_cast<size_t>(MatchKind::Exact)], 2u);
    // Exact matches alone (the command line without --similar) take another way: the same
    // lines; and look-alikes alone stop there.
    for (MatchKind widest : {MatchKind::Exact, MatchKind::Similar}) {
        MatchQuery q;
        q.text = "1F";
        q.widest = widest;
        std::vector<std::string> got;
        for (const Match& m : FindMatches({&one, &two}, q).matches)
            got.push_back(std::string(KindWord(m.kind)) + " " + std::to_string(m.base) + ":" +
                          std::to_string(m.line));
        EXPECT_EQ(got,
                  (widest == MatchKind::Exact ? Lines{"exact 0:1", "exact 0:8"}
                                              : Lines{"exact 0:1", "exact 0:8", "similar 1:1"}));
    }
    // Lines of one base in file order whatever the order their codes were found in.
    EXPECT_EQ(Run("K?"), (Lines{
                             "wildcard 0:K7 `?` at place 2 stands for `7`",
                         }));
    EXPECT_EQ(Run("K*2"), (Lines{
                              "wildcard 0:K72 `*` at place 2 stands for `7`",
                              "wildcard 2:K42 `*` at place 2 stands for `4`",
                          }));
    EXPECT_EQ(Run("*72"), (Lines{"wildcard 0:K72 `*` at place 1 stands for `K`"}));
    EXPECT_EQ(Run("K7*"), (Lines{"wildcard 0:K72 `*` at place 3 stands for `2`",
                                 "wildcard 0:K7 `*` at place 3 stands for nothing"}));
    EXPECT_EQ(Run("K"), (Lines{
                            "start 0:K4N start of `K4N`",
                            "start 0:K72 start of `K72`",
                            "start 0:K7 start of `K7`",
                            "start 2:K42 start of `K42`",
                        }));
    // One character missing (the code is longer) or one too many, look-alikes allowed.
    EXPECT_EQ(Run("K2"),
              (Lines{
                  "near 0:K72 missing `7` at place 2", "near 2:K42 missing `4` at place 2",
                  "computed - EIA-198 code",  // a ceramic capacitor's K2: 240 pF
              }));
    // Starts and near misses take look-alikes too.
    EXPECT_EQ(Run("KZ"), (Lines{
                             "near 0:K72 missing `7` at place 2; `Z` read as `2` at place 2",
                             "near 2:K42 missing `4` at place 2; `Z` read as `2` at place 2",
                         }));
    EXPECT_EQ(Run("lF"), (Lines{
                             "similar 0:1F `l` read as `1` at place 1",
                             "similar 0:1F `l` read as `1` at place 1",
                             "similar 2:IF `l` read as `I` at place 1",
                             "start 2:1FA start of `1FA`; `l` read as `1` at place 1",
                             "near 2:F extra `l` at place 1",
                         }));
}

TEST_F(MatchingTest, CapKeepsEveryKindVisibleAndCountsWhatItHides) {
    // Four starts, two shown; the wildcard kind is not pushed out by them.
    EXPECT_EQ(Run("K", {}, 2), (Lines{"start 0:K4N start of `K4N`", "start 0:K72 start of `K72`"}));
    EXPECT_EQ(result.found[static_cast<size_t>(MatchKind::Start)], 4u);
    EXPECT_EQ(result.Shown(MatchKind::Start), 2u);
    Run("1F", {}, 1);
    EXPECT_EQ(result.found[static_cast<size_t>(MatchKind::Exact)], 2u);
    EXPECT_EQ(result.Shown(MatchKind::Exact), 1u);
    EXPECT_EQ(result.Shown(MatchKind::Similar), 1u);
    EXPECT_EQ(result.Shown(MatchKind::Start), 1u);
    // Codes of several lines each, their lines interleaved: the first lines of the file are
    // shown, whichever code they hold.
    const IndexedBase many(Table({"A1;T1;M;;P;", "A2;T2;M;;P;", "A2;T3;M;;P;", "A1;T4;M;;P;",
                                  "A3;T5;M;;P;", "A1;T6;M;;P;", "A2;T7;M;;P;"}),
                           IndexedBase::NoIndex);
    MatchQuery q;
    q.text = "A";
    q.shownPerKind = 4;
    const MatchResult r = FindMatches({&many}, q);
    std::vector<std::string> types;
    for (const Match& m : r.matches) types.emplace_back(many.Table().Field(m.line, 1));
    EXPECT_EQ(types, (Lines{"T1", "T2", "T3", "T4"}));
    EXPECT_EQ(r.found[static_cast<size_t>(MatchKind::Start)], 7u);
}

TEST_F(MatchingTest, FiltersByPackageAliasPinsAndParameters) {
    struct Case {
        const char* typed;
        MatchFilter filter;
        Lines want;
    };
    auto package = [](const char* p) { return MatchFilter{p, 0, {}, {}}; };
    auto pins = [](int n) { return MatchFilter{{}, n, {}, {}}; };
    auto text = [](const char* t) { return MatchFilter{{}, 0, t, {}}; };
    const Case cases[] = {
        // SOT-23, SOT23 and TO-236AB are one outline, whichever name is asked for.
        {"?D", package("to-236"), {"wildcard 0:1D `?` at place 1 stands for `1`"}},
        {"*",
         package("SOT-23"),
         {"wildcard 0:1F `*` at place 1 stands for `1F`",
          "wildcard 0:K4N `*` at place 1 stands for `K4N`",
          "wildcard 0:2T `*` at place 1 stands for `2T`",
          "wildcard 0:1D `*` at place 1 stands for `1D`",
          "wildcard 0:JH `*` at place 1 stands for `JH`"}},
        {"K*", package("SC-76"), {"wildcard 0:K7 `*` at place 2 stands for `7`"}},
        {"K*", pins(2), {"wildcard 0:K7 `*` at place 2 stands for `7`"}},
        {"K*",
         pins(3),
         {"wildcard 0:K4N `*` at place 2 stands for `4N`",
          "wildcard 0:K72 `*` at place 2 stands for `72`",
          "wildcard 2:K42 `*` at place 2 stands for `42`"}},
        // A number is not part of a longer one; the Cyrillic В counts as V, the comma as a
        // point, spaces and case do not count.
        {"*", text("40 V"), {"wildcard 0:2T `*` at place 1 stands for `2T`"}},
        {"*", text("300v"), {"wildcard 0:1D `*` at place 1 stands for `1D`"}},
        {"*", text("0 V"), {}},
        {"*", text("5.1v"), {"wildcard 0:K7 `*` at place 1 stands for `K7`"}},
        {"*", text("pnp"), {"wildcard 0:2T `*` at place 1 stands for `2T`"}},
        // Computed values have no package: a filter leaves them out.
        {"4R7", pins(3), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.typed, c.filter), c.want)
            << c.typed << " " << c.filter.package << c.filter.pins << c.filter.text;
    EXPECT_EQ(Run("4R7"), (Lines{"computed - R-notation", "computed - R-notation, µH"}));
}

TEST_F(MatchingTest, ReasonsInRussian) {
    struct Case {
        Reason reason;
        std::string want;
    };
    const Case cases[] = {
        {{{ReasonPart::Exact, {}, {}}}, "точно"},
        {{{ReasonPart::ReadAs, "O", "0", 2}}, "«O» вместо «0» на месте 2"},
        {{{ReasonPart::Extra, "t", {}, 3, 2, false}},
         "«t» после кода: Philips/NXP, буква завода (Малайзия)"},
        {{{ReasonPart::Extra, "x", {}, 1, -1, true}, {ReasonPart::Unreadable, "?", "4", 2}},
         "«x» перед кодом; «?» на месте 2 — «4»"},
        {{{ReasonPart::AnyRun, "*", "", 3}}, "«*» на месте 3 — ничего"},
        {{{ReasonPart::StartOf, {}, "K72"}}, "начало «K72»"},
        {{{ReasonPart::Missing, {}, "F", 2}, {ReasonPart::Surplus, "X", {}, 3}},
         "пропущено «F» на месте 2; лишнее «X» на месте 3"},
        {{{ReasonPart::Value, {}, "3-digit code"}}, "трёхзначный код"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReasonText(c.reason, Language::Russian), c.want);
    EXPECT_EQ(std::string(kMakerMarks[2].characters), "t");  // the index used above
}

// Cyrillic letters take part in look-alikes in a UTF-8 base as in a 1251 one: the same
// codes, the same answers.
TEST(Matching, Utf8AndCp1251BasesAnswerAlike) {
    const std::vector<std::string> codes = {"Ж1", "А7", "A7X", "Ω1"};
    std::string utf8 =
                    "\xEF\xBB\xBF"
                    "Code;Type\r\n",
                cp = "Code;Type\r\n";
    for (const std::string& c : codes) {
        utf8 += c + ";T\r\n";
        cp += test::Cp(c.c_str()) + ";T\r\n";
    }
    const IndexedBase u(std::make_shared<const BaseTable>(BaseTable::Parse(utf8)),
                        IndexedBase::NoIndex);
    const IndexedBase w(std::make_shared<const BaseTable>(BaseTable::Parse(cp)),
                        IndexedBase::NoIndex);
    ASSERT_EQ(u.Table().Encoding(), BaseEncoding::Utf8);
    struct Case {
        const char* typed;
        std::vector<std::string> want;  // kind and line of each match
    };
    const Case cases[] = {
        {"ж1", {"similar 1"}},
        {"Ж1", {"exact 1"}},
        {"A7", {"similar 2", "start 3", "computed 0"}},  // Latin A for the Cyrillic one
        {"А7", {"exact 2", "start 3"}},
        {"Ω1", {"exact 4"}},  // not in 1251: exact matches only
        {"Ж1t", {"printed 1"}},
    };
    for (const Case& c : cases)
        for (const IndexedBase* base : {&u, &w}) {
            MatchQuery q;
            q.text = c.typed;
            std::vector<std::string> got;
            for (const Match& m : FindMatches({base}, q).matches)
                got.push_back(std::string(KindWord(m.kind)) + " " + std::to_string(m.line));
            if (base == &w && std::string(c.typed) == "Ω1") continue;  // 1251 cannot hold it
            EXPECT_EQ(got, c.want) << c.typed << (base == &u ? " utf-8" : " 1251");
        }
}

// Wildcards against a plain recursive matcher, on random short codes over characters that
// look alike: the same codes, each explained.
TEST(Matching, WildcardsAgreeWithAPlainMatcher) {
    std::function<bool(std::string_view, std::string_view)> plain = [&](std::string_view p,
                                                                        std::string_view s) {
        if (p.empty()) return s.empty();
        if (p[0] == '*') return plain(p.substr(1), s) || (!s.empty() && plain(p, s.substr(1)));
        return !s.empty() &&
               (p[0] == '?' || CharsLookAlike(static_cast<unsigned char>(p[0]),
                                              static_cast<unsigned char>(s[0]))) &&
               plain(p.substr(1), s.substr(1));
    };
    std::mt19937 rng(7);
    const std::string letters = "01OIAB";
    auto text = [&](size_t length, const std::string& from) {
        std::string t;
        for (size_t i = 0; i < length; ++i) t += from[rng() % from.size()];
        return t;
    };
    std::set<std::string> codes;
    std::string bytes = "Code\r\n";
    while (codes.size() < 300) codes.insert(text(1 + rng() % 5, letters));
    for (const std::string& c : codes) bytes += c + "\r\n";
    const IndexedBase base(std::make_shared<const BaseTable>(BaseTable::Parse(bytes)),
                           IndexedBase::NoIndex);
    for (int round = 0; round < 300; ++round) {
        std::string pattern = text(1 + rng() % 4, letters + "??**");
        if (pattern.find_first_of("?*") == std::string::npos) pattern += '*';
        std::set<std::string> want, got;
        for (const std::string& c : codes)
            if (c != pattern && plain(pattern, c)) want.insert(c);
        MatchQuery q;
        q.text = pattern;
        for (const Match& m : FindMatches({&base}, q).matches) {
            ASSERT_EQ(m.kind, MatchKind::Wildcard) << pattern;
            got.insert(std::string(base.Table().Field(m.line, 0)));
            bool explained = false;
            for (const ReasonPart& r : m.reason)
                explained |= r.type == ReasonPart::Unreadable || r.type == ReasonPart::AnyRun;
            EXPECT_TRUE(explained) << pattern << " " << ReasonText(m.reason, Language::English);
        }
        EXPECT_EQ(got, want) << pattern;
    }
}

TEST(PackageAliases, TableFileAndUserLines) {
    PackageAliases a = PackageAliases::BuiltIn();
    struct Case {
        const char* name;
        const char* canonical;
        int pins;
    };
    const Case cases[] = {
        {"SOT23", "SOT-23", 3},      {"to-236ab", "SOT-23", 3}, {"SC-70", "SOT-323", 3},
        {"SC-88", "SOT-363", 6},     {"SC-70-6", "SOT-363", 6}, {"SC-74", "SOT-457", 6},
        {"SC-75", "SOT-416", 3},     {"SC-62", "SOT-89", 3},    {"SC-73", "SOT-223", 4},
        {"SC-76", "SOD-323", 2},     {"SC-79", "SOD-523", 2},   {"MiniMELF", "SOD-80", 2},
        {"DO-214AC", "SMA", 2},      {"DO-214AA", "SMB", 2},    {"DO-214AB", "SMC", 2},
        {"SOT-23-5", "SOT-23-5", 5},  // a known outline with its lead count after it
        {"SC70-5", "SC70-5", 5},     {"QFN-16", "QFN-16", 0},   {"Корпус", "Корпус", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a.Canonical(c.name), c.canonical) << c.name;
        EXPECT_EQ(a.Pins(c.name), c.pins) << c.name;
    }
    // A user's line extends a built-in outline; a line it cannot read is reported.
    EXPECT_EQ(a.Add("# mine\nSOT-23 = MySOT\nbad | x\n = A\nTSOT-23-6 = SOT-23-6 | 6\n"),
              (std::vector<int>{3, 4}));
    EXPECT_TRUE(a.Same("mysot", "TO-236AB"));
    EXPECT_EQ(a.Pins("TSOT-23-6"), 6);
    EXPECT_FALSE(a.Same("SOT-23", "SOT-323"));
    EXPECT_TRUE(a.Same("sod 123", "SOD-123"));  // no outline: the names themselves
    // A line naming two known outlines makes them one, shown by the older name.
    EXPECT_TRUE(a.Add("SMA = SMB").empty());
    EXPECT_TRUE(a.Same("DO-214AC", "DO-214AA"));
    EXPECT_EQ(a.Canonical("smb"), "SMA");
    EXPECT_EQ(a.Pins("DO-214AA"), 2);
}

}  // namespace
}  // namespace kx
