// The base index over arbitrary bytes: for texts taken from the base itself (every field of
// the first lines, and each with a byte changed), the index must answer as a plain scan.
#include "lookup/base_index.h"
#include "base/base_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto table = std::make_shared<const kx::BaseTable>(
        kx::BaseTable::Parse(std::string(reinterpret_cast<const char*>(data), size)));
    const auto index = kx::BaseIndex::Build(table);
    std::vector<kx::LineMatch> a, b;
    for (size_t line = 0; line < table->LineCount() && line < 16; ++line)
        for (int column = 0; column < kx::kIndexedColumns; ++column) {
            std::string text(table->Field(line, static_cast<size_t>(column)));
            for (int variant = 0; variant < 2; ++variant) {
                if (variant && !text.empty()) text[text.size() / 2] ^= 0x20;  // case, mostly
                for (bool similar : {false, true}) {
                    a.clear();
                    b.clear();
                    index->Find(column, text, similar, a);
                    kx::ScanMatches(*table, column, text, similar, b);
                    if (a != b) std::abort();
                }
                if (index->FirstLine(column, text) !=
                    table->FindLine(static_cast<size_t>(column), text, table->LineCount()))
                    std::abort();
            }
        }
    return 0;
}
