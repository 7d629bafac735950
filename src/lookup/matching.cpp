#include "lookup/matching.h"

#include "lookup/code_table.h"
#include "lookup/look_alike.h"
#include "lookup/maker_marks.h"
#include "platform/cp1251.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <unordered_map>

namespace kx {

namespace {

// Texts longer than this are matched exactly only: nobody reads such a marking, and the
// wildcard's table grows with the square of the length.
constexpr size_t kLongestTolerant = 64;
// Nor does a wildcard stand for a run longer than a marking: its reason is worked out with
// a table of the two lengths.
constexpr size_t kLongestWildcardCode = 256;

constexpr BaseEncoding kFolded = BaseEncoding::Cp1251;

bool Alike(char a, char b) {
    return CharsLookAlike(static_cast<unsigned char>(a), static_cast<unsigned char>(b), kFolded);
}

bool Similar(std::string_view a, std::string_view b) { return SimilarText(a, b, kFolded); }

std::string Utf8(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

// How a candidate matched, enough to explain it afterwards.
struct Detail {
    uint8_t before = 0, after = 0;  // Printed: characters around the code
    int8_t beforeMark = -1, afterMark = -1;
    uint8_t place = 0;  // Near: the place (from 0) of the surplus or missing character
};

struct Candidate {
    MatchKind kind;
    uint8_t rank;
    uint32_t base;
    uint32_t entry;
    Detail detail;
    // Printed: 1 for the lines whose maker column names the maker of the characters around
    // the code, -1 for the others, 0 for every line.
    int8_t makers = 0;
};

// Whether a maker column names the maker that prints the candidate's characters.
bool MakerAgrees(const Candidate& c, const BaseTable& table, std::string_view makerColumn) {
    const std::string maker = Cp1251Text(table.Encoding(), makerColumn);
    for (const int mark : {int(c.detail.beforeMark), int(c.detail.afterMark)})
        if (mark >= 0 && MadeBy(kMakerMarks[mark], maker)) return true;
    return false;
}

// The places where typed and code differ, as ReadAs parts; `offset` places the code's
// first character in the typed text.
void ReadAsParts(std::string_view typed, std::string_view code, size_t offset, Reason& out) {
    for (size_t i = 0; i < typed.size() && i < code.size(); ++i)
        if (typed[i] != code[i])
            out.push_back({ReasonPart::ReadAs, Utf8(typed.substr(i, 1)), Utf8(code.substr(i, 1)),
                           static_cast<int>(offset + i + 1)});
}

// The pattern's ? and * filled in from the code, look-alikes allowed for the other
// characters: for each pattern character, where in the code its match starts (one more
// entry for the end); empty when it does not match.
std::vector<size_t> GlobAlignment(std::string_view p, std::string_view s) {
    const size_t m = p.size(), n = s.size();
    // ok[i][j]: p[i..] matches s[j..]
    std::vector<std::vector<char>> ok(m + 1, std::vector<char>(n + 1, 0));
    ok[m][n] = 1;
    for (size_t i = m; i-- > 0;)
        for (size_t j = n + 1; j-- > 0;) {
            if (p[i] == '*') ok[i][j] = ok[i + 1][j] || (j < n && ok[i][j + 1]);
            else if (j < n && (p[i] == '?' || Alike(p[i], s[j]))) ok[i][j] = ok[i + 1][j + 1];
        }
    if (!ok[0][0]) return {};
    std::vector<size_t> at(m + 1);
    size_t j = 0;
    for (size_t i = 0; i < m; ++i) {
        at[i] = j;
        if (p[i] == '*') {
            while (!ok[i + 1][j]) ++j;  // the shortest run that lets the rest match
        } else {
            ++j;
        }
    }
    at[m] = j;
    return at;
}

// The same answer without the table, for every candidate: a * takes as little as it can
// and one more character each time the rest fails (the last * is the only one that need
// grow, since the pattern's characters each match one character).
bool GlobMatches(std::string_view p, std::string_view s) {
    // Most codes fail at once on the characters before the first * or after the last one.
    const size_t first = p.find('*');
    if (first == std::string_view::npos && p.size() != s.size()) return false;
    const size_t headLength = std::min(first, p.size());
    const size_t tailLength = first == std::string_view::npos ? 0 : p.size() - p.rfind('*') - 1;
    if (s.size() < headLength + tailLength) return false;
    auto same = [](char a, char b) { return a == '?' || Alike(a, b); };
    for (size_t k = 0; k < headLength; ++k)
        if (!same(p[k], s[k])) return false;
    for (size_t k = 1; k <= tailLength; ++k)
        if (!same(p[p.size() - k], s[s.size() - k])) return false;
    if (first == std::string_view::npos) return true;
    p = p.substr(headLength, p.size() - headLength - tailLength);
    s = s.substr(headLength, s.size() - headLength - tailLength);
    size_t i = 0, j = 0, star = std::string_view::npos, resume = 0;
    while (j < s.size()) {
        if (i < p.size() && p[i] == '*') {
            star = i++;
            resume = j;
        } else if (i < p.size() && (p[i] == '?' || Alike(p[i], s[j]))) {
            ++i;
            ++j;
        } else if (star != std::string_view::npos) {
            i = star + 1;
            j = ++resume;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == '*') ++i;
    return i == p.size();
}

// The place (from 0) in the code of a character the typed text lacks, or -1: the code is
// one character longer and alike elsewhere. The first difference is the only place to try:
// a later one would need the texts alike there.
int MissingPlace(std::string_view typed, std::string_view code) {
    if (code.size() != typed.size() + 1) return -1;
    size_t i = 0;
    while (i < typed.size() && Alike(typed[i], code[i])) ++i;
    return Similar(typed.substr(i), code.substr(i + 1)) ? static_cast<int>(i) : -1;
}

// The same for a character of the typed text that the code lacks.
int SurplusPlace(std::string_view typed, std::string_view code) {
    return MissingPlace(code, typed);
}

Reason Explain(const Candidate& c, std::string_view typed, std::string_view code) {
    Reason r;
    const Detail& d = c.detail;
    switch (c.kind) {
        case MatchKind::Exact: r.push_back({ReasonPart::Exact, {}, {}}); break;
        case MatchKind::Similar: ReadAsParts(typed, code, 0, r); break;
        case MatchKind::Printed:
            if (d.before)
                r.push_back({ReasonPart::Extra,
                             Utf8(typed.substr(0, d.before)),
                             {},
                             1,
                             d.beforeMark,
                             true});
            ReadAsParts(typed.substr(d.before, code.size()), code, d.before, r);
            if (d.after)
                r.push_back({ReasonPart::Extra,
                             Utf8(typed.substr(typed.size() - d.after)),
                             {},
                             static_cast<int>(typed.size() - d.after + 1),
                             d.afterMark,
                             false});
            break;
        case MatchKind::Wildcard: {
            const std::vector<size_t> at = GlobAlignment(typed, code);
            for (size_t i = 0; i < typed.size() && !at.empty(); ++i) {
                const std::string_view covered = code.substr(at[i], at[i + 1] - at[i]);
                const int place = static_cast<int>(i + 1);
                if (typed[i] == '?')
                    r.push_back({ReasonPart::Unreadable, "?", Utf8(covered), place});
                else if (typed[i] == '*')
                    r.push_back({ReasonPart::AnyRun, "*", Utf8(covered), place});
                else if (typed[i] != covered[0])
                    r.push_back(
                        {ReasonPart::ReadAs, Utf8(typed.substr(i, 1)), Utf8(covered), place});
            }
            break;
        }
        case MatchKind::Start:
            r.push_back({ReasonPart::StartOf, {}, Utf8(code)});
            ReadAsParts(typed, code.substr(0, typed.size()), 0, r);
            break;
        case MatchKind::Near: {
            const size_t p = d.place;
            if (code.size() > typed.size()) {
                ReadAsParts(typed.substr(0, p), code.substr(0, p), 0, r);
                r.push_back(
                    {ReasonPart::Missing, {}, Utf8(code.substr(p, 1)), static_cast<int>(p + 1)});
                ReadAsParts(typed.substr(p), code.substr(p + 1), p, r);
            } else {
                ReadAsParts(typed.substr(0, p), code.substr(0, p), 0, r);
                r.push_back(
                    {ReasonPart::Surplus, Utf8(typed.substr(p, 1)), {}, static_cast<int>(p + 1)});
                ReadAsParts(typed.substr(p + 1), code.substr(p), p + 1, r);
            }
            break;
        }
        case MatchKind::Computed: break;
    }
    return r;
}

// The candidates of one base, each distinct code once, under its best kind.
class Collector {
public:
    Collector(const CodeTable& codes, uint32_t base, std::vector<Candidate>& out)
        : codes_(codes), base_(base), taken_(codes.Size(), false), out_(out) {}

    bool Taken(uint32_t entry) const { return taken_[entry]; }
    void Add(MatchKind kind, uint32_t entry, uint8_t rank = 0, Detail detail = {}) {
        taken_[entry] = true;
        out_.push_back({kind, rank, base_, entry, detail});
    }
    // Every untaken, foldable entry of a range, in key order.
    template <typename F>
    void Each(CodeTable::Range range, F&& f) {
        for (size_t e = range.begin; e < range.end; ++e) Visit(static_cast<uint32_t>(e), f);
    }
    // The same for a range of TailOrder().
    template <typename F>
    void EachByTail(CodeTable::Range range, F&& f) {
        for (size_t i = range.begin; i < range.end; ++i) Visit(codes_.TailOrder()[i], f);
    }
    // Every one, for the searches that cannot narrow by the key.
    template <typename F>
    void All(F&& f) {
        Each({0, codes_.Size()}, f);
    }

private:
    template <typename F>
    void Visit(uint32_t e, F& f) {
        if (!taken_[e] && codes_.Foldable(e)) f(e, codes_.Text(e));
    }

    const CodeTable& codes_;
    uint32_t base_;
    std::vector<bool> taken_;
    std::vector<Candidate>& out_;
};

void CollectBase(const CodeTable& codes, uint32_t base, std::string_view raw, std::string_view t,
                 MatchKind widest, bool byCode, std::vector<Candidate>& out) {
    Collector c(codes, base, out);
    const std::string key = LookAlikeKey(t, kFolded);
    const CodeTable::Range same = codes.KeyEqual(key);
    for (size_t e = same.begin; e < same.end; ++e)
        if (codes.Raw(static_cast<uint32_t>(e)) == raw)
            c.Add(MatchKind::Exact, static_cast<uint32_t>(e));
    if (widest == MatchKind::Exact) return;

    const size_t n = t.size();
    if (t.find_first_of("?*") != std::string_view::npos) {
        if (widest < MatchKind::Wildcard) return;
        const std::string head(t.substr(0, t.find_first_of("?*")));
        auto wildcard = [&](uint32_t e, std::string_view code) {
            if (code.size() <= kLongestWildcardCode && GlobMatches(t, code))
                c.Add(MatchKind::Wildcard, e);
        };
        if (head.empty()) c.All(wildcard);
        else c.Each(codes.KeyPrefix(LookAlikeKey(head, kFolded)), wildcard);
        return;
    }

    c.Each(same, [&](uint32_t e, std::string_view code) {
        if (Similar(t, code)) c.Add(MatchKind::Similar, e);
    });
    if (widest == MatchKind::Similar) return;

    if (byCode && widest >= MatchKind::Printed) {
        // The code inside the typed text, the characters around it explained by the maker
        // table where it can: splits of rank 0 (a maker's own letters) are tried first, so a
        // code that fits several ways is listed under its best one.
        struct Split {
            std::string_view inner;
            Detail detail;
            uint8_t rank;
        };
        std::vector<Split> splits;
        for (size_t extra = 1; extra <= 3 && extra < n; ++extra)
            for (size_t before = 0; before <= extra; ++before) {
                Split s{t.substr(before, n - extra), {}, 0};
                Detail& d = s.detail;
                d.before = static_cast<uint8_t>(before);
                d.after = static_cast<uint8_t>(extra - before);
                d.beforeMark =
                    static_cast<int8_t>(before ? FindMakerMark(t.substr(0, before), true) : -1);
                d.afterMark =
                    static_cast<int8_t>(d.after ? FindMakerMark(t.substr(n - d.after), false) : -1);
                int rank = 0;
                for (const auto& [count, mark] :
                     {std::pair{d.before, d.beforeMark}, std::pair{d.after, d.afterMark}})
                    if (count) rank = std::max(rank, mark >= 0 ? kMakerMarks[mark].rank : 2);
                s.rank = static_cast<uint8_t>(rank);
                // Any one character beside another would make every one-character code a
                // candidate: unexplained characters need a code of two or more.
                if (rank < 2 || s.inner.size() >= 2) splits.push_back(s);
            }
        for (uint8_t rank = 0; rank <= 2; ++rank)
            for (const Split& s : splits) {
                if (s.rank != rank) continue;
                c.Each(codes.KeyEqual(LookAlikeKey(s.inner, kFolded)),
                       [&](uint32_t e, std::string_view code) {
                           if (Similar(s.inner, code)) c.Add(MatchKind::Printed, e, rank, s.detail);
                       });
            }
    }

    if (widest < MatchKind::Start) return;
    c.Each(codes.KeyPrefix(key), [&](uint32_t e, std::string_view code) {
        if (code.size() > n && Similar(t, code.substr(0, n))) c.Add(MatchKind::Start, e);
    });
    if (widest < MatchKind::Near) return;

    // One character too many in the typed text.
    if (n >= 2)
        for (size_t skip = 0; skip < n; ++skip) {
            std::string shorter(t);
            shorter.erase(skip, 1);
            c.Each(codes.KeyEqual(LookAlikeKey(shorter, kFolded)),
                   [&](uint32_t e, std::string_view code) {
                       const int at = SurplusPlace(t, code);
                       if (at >= 0) c.Add(MatchKind::Near, e, 0, {0, 0, -1, -1, uint8_t(at)});
                   });
        }
    // One missing: the code starts like the text, or the text is the code without its
    // first character.
    auto missing = [&](uint32_t e, std::string_view code) {
        const int at = MissingPlace(t, code);
        if (at >= 0) c.Add(MatchKind::Near, e, 0, {0, 0, -1, -1, uint8_t(at)});
    };
    c.Each(codes.KeyPrefix(key.substr(0, 1)), missing);
    c.EachByTail(codes.TailEqual(key), missing);
}

// The filter's test for the lines of one table, with what it learnt about each package.
class LineFilter {
public:
    LineFilter(const MatchFilter& f, const BaseTable& t)
        : filter_(f),
          table_(t),
          aliases_(f.aliases ? *f.aliases : PackageAliases::BuiltIn()),
          package_(Utf8ToCp1251(f.package)),
          wanted_(Fold(Utf8ToCp1251(f.text))) {}

    bool Accept(uint32_t line) {
        if (!filter_.Active()) return true;
        if (!filter_.package.empty() || filter_.pins > 0) {
            const std::string_view package = table_.Field(line, 4);
            auto [at, added] = packages_.try_emplace(package, false);
            if (added) at->second = PackageFits(package);
            if (!at->second) return false;
        }
        return wanted_.empty() || TextFits(table_.Field(line, 5));
    }

    // Letter case, spaces, the decimal comma and the Cyrillic unit letters (В volts, А amperes)
    // do not count.
    static std::string Fold(std::string_view cp1251) {
        static const std::array<char, 256> fold = [] {
            std::array<char, 256> f{};
            for (size_t c = 0; c < 256; ++c)
                f[c] = UpperCase(std::string(1, static_cast<char>(c)))[0];
            f[','] = '.';
            f[0xC2] = 'V';  // В
            f[0xC0] = 'A';  // А
            f[' '] = f['\xA0' & 0xFF] = f['\t'] = 0;
            return f;
        }();
        std::string out;
        for (char c : cp1251)
            if (const char f = fold[static_cast<unsigned char>(c)]) out += f;
        return out;
    }

private:
    bool PackageFits(std::string_view bytes) const {
        const std::string name = Cp1251Text(table_.Encoding(), bytes);
        if (!package_.empty() && !aliases_.Same(name, package_)) return false;
        return filter_.pins <= 0 || aliases_.Pins(name) == filter_.pins;
    }

    // The filter's text inside the parameters; a number in it is not part of a longer one
    // ("5 V" is not found in "65 V").
    bool TextFits(std::string_view bytes) const {
        const std::string text = Fold(Cp1251Text(table_.Encoding(), bytes));
        auto digit = [&text](size_t i) {
            return i < text.size() && text[i] >= '0' && text[i] <= '9';
        };
        // A digit, or a decimal point between digits, next to the place.
        auto numberBefore = [&](size_t at) {
            return at > 0 && (digit(at - 1) || (text[at - 1] == '.' && at > 1 && digit(at - 2)));
        };
        auto numberAfter = [&](size_t end) {
            return digit(end) || (end < text.size() && text[end] == '.' && digit(end + 1));
        };
        auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
        const bool digitFirst = isDigit(wanted_.front()), digitLast = isDigit(wanted_.back());
        for (size_t at = text.find(wanted_); at != std::string::npos;
             at = text.find(wanted_, at + 1)) {
            if (digitFirst && numberBefore(at)) continue;
            if (digitLast && numberAfter(at + wanted_.size())) continue;
            return true;
        }
        return false;
    }

    const MatchFilter& filter_;
    const BaseTable& table_;
    const PackageAliases& aliases_;
    std::string package_;  // in 1251, as the aliases compare it
    std::string wanted_;
    std::unordered_map<std::string_view, bool> packages_;
};

// The values a resistor, capacitor or inductor code stands for, after the base matches.
void AddComputed(const MatchQuery& query, int column, size_t cap, MatchResult& result) {
    if (column != 0 || query.filter.Active()) return;
    size_t& found = result.found[static_cast<size_t>(MatchKind::Computed)];
    for (const ComputedValue& v : ReadValueCode(query.text))
        if (found++ < cap)
            result.matches.push_back({MatchKind::Computed, Match::kNoBase, 0,
                                      Reason{{ReasonPart::Value, {}, v.rule}}, v});
}

// The first `take` of a group's lines (line, candidate) as matches, each candidate's reason
// worked out once.
void AddLines(const std::vector<std::pair<uint32_t, uint32_t>>& lines, size_t take,
              const std::vector<Candidate>& candidates, const CodeTable& codes,
              std::string_view typed, MatchResult& result) {
    std::unordered_map<uint32_t, Reason> reasons;
    for (size_t i = 0; i < take; ++i) {
        const Candidate& c = candidates[lines[i].second];
        auto [at, added] = reasons.try_emplace(lines[i].second);
        if (added) at->second = Explain(c, typed, codes.Text(c.entry));
        result.matches.push_back({c.kind, c.base, lines[i].first, at->second, {}, lines[i].second});
    }
}

}  // namespace

std::string_view KindWord(MatchKind kind, Language language) {
    static constexpr std::string_view kEnglish[] = {"exact", "similar", "printed", "wildcard",
                                                    "start", "near",    "computed"};
    static constexpr std::string_view kRussian[] = {"точный", "похожий", "метки", "шаблон",
                                                    "начало", "близкий", "расчёт"};
    const size_t k = static_cast<size_t>(kind);
    return language == Language::Russian ? kRussian[k] : kEnglish[k];
}

std::string ReasonText(const Reason& reason, Language language) {
    const bool ru = language == Language::Russian;
    auto quote = [ru](const std::string& s) { return ru ? "«" + s + "»" : "`" + s + "`"; };
    auto at = [ru](int place) {
        return (ru ? std::string(" на месте ") : std::string(" at place ")) + std::to_string(place);
    };
    std::string out;
    for (const ReasonPart& p : reason) {
        if (!out.empty()) out += "; ";
        switch (p.type) {
            case ReasonPart::Exact: out += ru ? "точно" : "exact"; break;
            case ReasonPart::ReadAs:
                out +=
                    quote(p.typed) + (ru ? " вместо " : " read as ") + quote(p.code) + at(p.place);
                break;
            case ReasonPart::Extra: {
                out += quote(p.typed) + (p.before ? (ru ? " перед кодом" : " before the code")
                                                  : (ru ? " после кода" : " after the code"));
                if (p.mark >= 0 && static_cast<size_t>(p.mark) < kMakerMarkCount) {
                    const MakerMark& m = kMakerMarks[p.mark];
                    out += ": " + std::string(m.maker) + (ru ? ", " : " ") +
                           std::string(ru ? m.meaningRu : m.meaningEn);
                }
                break;
            }
            case ReasonPart::Unreadable:
            case ReasonPart::AnyRun:
                out += quote(p.typed) + at(p.place) +
                       (p.code.empty() ? (ru ? " — ничего" : " stands for nothing")
                                       : (ru ? " — " : " stands for ") + quote(p.code));
                break;
            case ReasonPart::StartOf: out += (ru ? "начало " : "start of ") + quote(p.code); break;
            case ReasonPart::Missing:
                out += (ru ? "пропущено " : "missing ") + quote(p.code) + at(p.place);
                break;
            case ReasonPart::Surplus:
                out += (ru ? "лишнее " : "extra ") + quote(p.typed) + at(p.place);
                break;
            case ReasonPart::Value: out += ValueRuleName(p.code, language); break;
        }
    }
    return out;
}

size_t MatchResult::Shown(MatchKind kind) const {
    return static_cast<size_t>(std::count_if(matches.begin(), matches.end(),
                                             [kind](const Match& m) { return m.kind == kind; }));
}

MatchResult FindMatches(const std::vector<const IndexedBase*>& bases, const MatchQuery& query) {
    MatchResult result;
    if (query.text.empty()) return result;
    const int column = query.column == 1 ? 1 : 0;
    const std::string t = Utf8ToCp1251(query.text);
    // A character that code page 1251 lacks can only match exactly.
    const MatchKind widest = t.size() <= kLongestTolerant && Cp1251ToUtf8(t) == query.text
                                 ? std::min(query.widest, MatchKind::Near)
                                 : MatchKind::Exact;

    // Exact matches alone need no distinct codes: the index, or one pass over the lines
    // where there is none (a single search from the command line).
    if (widest == MatchKind::Exact) {
        const size_t cap = query.shownPerKind ? query.shownPerKind : SIZE_MAX;
        std::vector<LineMatch> lines;
        for (size_t b = 0; b < bases.size(); ++b) {
            if (!bases[b]) continue;
            const BaseTable& table = bases[b]->Table();
            lines.clear();
            bases[b]->Find(column, BaseBytesOfUtf8(table.Encoding(), query.text), false, lines);
            LineFilter filter(query.filter, table);
            for (const LineMatch& m : lines) {
                if (m.line == 0 || !filter.Accept(m.line)) continue;  // line 0: the header
                if (result.found[0]++ < cap)
                    result.matches.push_back(
                        {MatchKind::Exact, b, m.line, Reason{{ReasonPart::Exact, {}, {}}}, {}, 0});
            }
        }
        AddComputed(query, column, cap, result);
        return result;
    }

    std::vector<Candidate> candidates;
    for (size_t b = 0; b < bases.size(); ++b) {
        if (!bases[b]) continue;
        const BaseTable& table = bases[b]->Table();
        CollectBase(bases[b]->Codes(column), static_cast<uint32_t>(b),
                    BaseBytesOfUtf8(table.Encoding(), query.text), t, widest, column == 0,
                    candidates);
    }
    // Among the code inside the text, the lines of the maker known to print the characters
    // around it come before the other lines with the same characters.
    const size_t collected = candidates.size();
    candidates.reserve(2 * collected);
    for (size_t i = 0; i < collected; ++i) {
        Candidate& c = candidates[i];
        if (c.kind != MatchKind::Printed) continue;
        if (c.rank < 2) {
            c.rank = static_cast<uint8_t>(c.rank * 2);
            c.makers = 1;
            Candidate others = c;
            others.rank = static_cast<uint8_t>(c.rank + 1);
            others.makers = -1;
            candidates.push_back(others);
        } else {
            c.rank = 4;
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         if (a.kind != b.kind) return a.kind < b.kind;
                         if (a.rank != b.rank) return a.rank < b.rank;
                         return a.base < b.base;
                     });

    // Lines by kind, rank and base, each group in file order; past the cap only counted.
    const size_t cap = query.shownPerKind ? query.shownPerKind : SIZE_MAX;
    std::array<size_t, kMatchKindCount> shown{};
    std::vector<std::pair<uint32_t, uint32_t>> lines;  // line, candidate
    for (size_t g = 0; g < candidates.size();) {
        size_t end = g;
        while (end < candidates.size() && candidates[end].kind == candidates[g].kind &&
               candidates[end].rank == candidates[g].rank &&
               candidates[end].base == candidates[g].base)
            ++end;
        const size_t k = static_cast<size_t>(candidates[g].kind);
        const IndexedBase& base = *bases[candidates[g].base];
        const CodeTable& codes = base.Codes(column);
        LineFilter filter(query.filter, base.Table());
        const size_t room = cap - shown[k];
        const bool everyLine = std::all_of(candidates.begin() + static_cast<std::ptrdiff_t>(g),
                                           candidates.begin() + static_cast<std::ptrdiff_t>(end),
                                           [](const Candidate& c) { return c.makers == 0; });
        lines.clear();
        // Every line counts: the lines of a short code's many candidates are counted without
        // being read, and only the first ones listed are taken, merged from each candidate's
        // lines (in file order already).
        const bool everyLineCounts = !query.filter.Active() && everyLine;
        size_t total = 0;
        for (size_t c = g; everyLineCounts && c < end; ++c)
            total += codes.Lines(candidates[c].entry).size();
        if (everyLineCounts && total > room) {
            result.found[k] += total;
            using Head = std::pair<uint32_t, uint32_t>;  // line, candidate
            std::vector<Head> heads;
            std::vector<size_t> next(end - g, 1);
            for (size_t c = g; room > 0 && c < end; ++c)  // a full kind is only counted
                if (const auto l = codes.Lines(candidates[c].entry); !l.empty())
                    heads.push_back({l[0], static_cast<uint32_t>(c)});
            std::make_heap(heads.begin(), heads.end(), std::greater<>());
            while (lines.size() < room && !heads.empty()) {
                std::pop_heap(heads.begin(), heads.end(), std::greater<>());
                const Head head = heads.back();
                heads.pop_back();
                lines.push_back(head);
                const auto l = codes.Lines(candidates[head.second].entry);
                if (size_t& n = next[head.second - g]; n < l.size()) {
                    heads.push_back({l[n++], head.second});
                    std::push_heap(heads.begin(), heads.end(), std::greater<>());
                }
            }
            AddLines(lines, lines.size(), candidates, codes, t, result);
            shown[k] += lines.size();
            g = end;
            continue;
        }
        for (size_t c = g; c < end; ++c) {
            const std::span<const uint32_t> codeLines = codes.Lines(candidates[c].entry);
            if (candidates[c].makers == 0) {
                for (uint32_t line : codeLines)
                    if (filter.Accept(line)) lines.push_back({line, static_cast<uint32_t>(c)});
                continue;
            }
            // Each line's maker column is read: a short code has thousands of lines, far
            // apart, read ahead.
            std::unordered_map<std::string_view, bool> agrees;  // by maker column: few differ
            const BaseTable& table = base.Table();
            ForEachLineAhead(
                codeLines.size(), [&](size_t i) { return std::pair(&table, size_t{codeLines[i]}); },
                [&](size_t i) {
                    const uint32_t line = codeLines[i];
                    if (!filter.Accept(line)) return;
                    const std::string_view maker = table.Field(line, 2);
                    auto [at, added] = agrees.try_emplace(maker, false);
                    if (added) at->second = MakerAgrees(candidates[c], table, maker);
                    if (at->second == (candidates[c].makers > 0))
                        lines.push_back({line, static_cast<uint32_t>(c)});
                });
        }
        result.found[k] += lines.size();
        const size_t take = std::min(room, lines.size());
        if (take < lines.size())
            std::partial_sort(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(take),
                              lines.end());
        else std::sort(lines.begin(), lines.end());
        AddLines(lines, take, candidates, codes, t, result);
        shown[k] += take;
        g = end;
    }

    AddComputed(query, column, cap, result);
    return result;
}

}  // namespace kx
