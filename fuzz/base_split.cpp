// The base file rules over arbitrary bytes: the table must agree with the two split rules.
#include "base/base_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const kx::BaseTable t = kx::BaseTable::Parse(bytes);
    const auto lines = kx::SplitLines(bytes);
    if (t.LineCount() != lines.size()) std::abort();
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto fields = kx::SplitFields(lines[i]);
        if (t.FieldCount(i) != fields.size()) std::abort();
        for (size_t j = 0; j < fields.size(); ++j)
            if (t.Field(i, j) != fields[j]) std::abort();
        if (!t.Field(i, fields.size()).empty()) std::abort();
    }
    if (t.MemoryBytes() > 9 * bytes.capacity() + 64) std::abort();
    return 0;
}
