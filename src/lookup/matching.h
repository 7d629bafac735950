// What a user typed, matched against the bases: every line whose code (or part type) the
// text may stand for, each with its kind and the reason it is listed, best kinds first.
// The one entry point for the matches window, the command line and any other reader of
// markings (a photo's candidate readings):
//
//   MatchQuery q;  q.text = u"1Ft"_s;  q.filter.package = u"SOT-23"_s;
//   MatchResult r = FindMatches(bases, q);
//   for (const Match& m : r.matches)  ... m.kind, m.base, m.line, ReasonText(m.reason, ...)
//
// Order: by kind (MatchKind's order); within "printed", the characters a maker is known to
// print before other characters, and the rows of that maker before other rows; then by
// base (the order given), then by line.
#pragma once
#include "lookup/base_index.h"
#include "lookup/language.h"
#include "lookup/match_kind.h"
#include "lookup/package_aliases.h"
#include "lookup/value_codes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

// One piece of why a candidate is listed; the characters are UTF-8, places count the typed
// text's characters from 1.
struct ReasonPart {
    enum Type : uint8_t {
        Exact,       // the text is the code
        ReadAs,      // `typed` at `place` taken for the code's look-alike `code`
        Extra,       // `typed` printed before or after the code; `mark`: kMakerMarks entry or -1
        Unreadable,  // `?` at `place` stands for the code's `code`
        AnyRun,      // `*` at `place` stands for the code's `code` (perhaps nothing)
        StartOf,     // the text is the start of `code`
        Missing,     // the code's `code` is not in the text, at `place`
        Surplus,     // `typed` at `place` is not in the code
        Value,       // a computed value: `code` is the rule that reads it
    } type;
    std::string typed, code;
    int place = 0;
    int mark = -1;
    bool before = false;
    bool operator==(const ReasonPart&) const = default;
};
using Reason = std::vector<ReasonPart>;

// The reason as a short text: "`O` read as `0` at place 2", "`t` after the code:
// Philips/NXP plant letter (Malaysia)"; parts joined by "; ". UTF-8.
std::string ReasonText(const Reason& reason, Language language);

// Narrows the lines listed; computed values pass only when no filter is set.
struct MatchFilter {
    // UTF-8, as the text of the query.
    std::string package;  // a package name or any of its aliases; empty: every package
    int pins = 0;         // the package's lead count; 0: any
    std::string text;     // found in the parameters ("NPN", "5 V" also finds "5 В"); empty: any
    std::shared_ptr<const PackageAliases> aliases;  // null: the built-in table
    bool Active() const { return !package.empty() || pins > 0 || !text.empty(); }
};

struct MatchQuery {
    std::string text;  // UTF-8
    int column = 0;    // 0: the marking code; 1: the part type
    // The last kind of base match looked for: Exact for exact matches only, Similar for
    // those and the look-alikes, Near (the default) for every kind.
    MatchKind widest = MatchKind::Near;
    MatchFilter filter;
    size_t shownPerKind = 0;  // at most this many matches of each kind; 0: all
};

// One line of a base, or one value the text stands for. Fields may be added at the end.
struct Match {
    static constexpr size_t kNoBase = SIZE_MAX;
    MatchKind kind = MatchKind::Exact;
    size_t base = kNoBase;  // into the bases searched; kNoBase for a computed value
    uint32_t line = 0;      // the base's line (line 0, the header, never matches)
    Reason reason;
    ComputedValue value{};  // kind Computed
    // Matches of one search with the same number here have equal reasons (one code's
    // lines); kOwnReason for a reason of its own.
    static constexpr uint32_t kOwnReason = UINT32_MAX;
    uint32_t sameReason = kOwnReason;
};

struct MatchResult {
    std::vector<Match> matches;
    std::array<size_t, kMatchKindCount> found{};  // how many each kind found, before the cap
    size_t Shown(MatchKind kind) const;           // how many of them are in matches
};

// The matches of the text over the bases (null ones skipped). A base compares the text in
// its own encoding for exact matches, and in code page 1251 for the others.
MatchResult FindMatches(const std::vector<const IndexedBase*>& bases, const MatchQuery& query);

}  // namespace kx
