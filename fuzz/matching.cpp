// The tolerant matches over a base of arbitrary bytes: the first line is the typed text
// (as UTF-8), the rest the base file. Every match must name a line of the base that holds a
// code, in the promised order of kinds.
#include "lookup/matching.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find('\n');
    if (cut == std::string_view::npos) return 0;
    const std::string typed(text.substr(0, cut));
    auto table = std::make_shared<const kx::BaseTable>(
        kx::BaseTable::Parse(std::string(text.substr(cut + 1))));
    const kx::IndexedBase base(table, kx::IndexedBase::NoIndex);
    for (int column : {0, 1}) {
        kx::MatchQuery q;
        q.text = typed;
        q.column = column;
        q.shownPerKind = column ? 3 : 0;
        const kx::MatchResult r = kx::FindMatches({&base, nullptr}, q);
        kx::MatchKind last = kx::MatchKind::Exact;
        for (const kx::Match& m : r.matches) {
            if (m.kind < last) std::abort();
            last = m.kind;
            if (m.kind == kx::MatchKind::Computed) continue;
            if (m.base != 0 || m.line == 0 || m.line >= table->LineCount()) std::abort();
            if (table->Field(m.line, static_cast<size_t>(column)).empty()) std::abort();
        }
        for (int k = 0; k < kx::kMatchKindCount; ++k)
            if (r.Shown(static_cast<kx::MatchKind>(k)) > r.found[static_cast<size_t>(k)])
                std::abort();
    }
    return 0;
}
