// The distinct texts of one column of a base (a code printed on many parts is one entry),
// each with the lines that hold it, for the tolerant matches. Every text is compared in
// code page 1251, whatever the base's encoding, so that look-alike letters (Cyrillic and
// Latin, both cases) behave the same in a UTF-8 base; a UTF-8 text that 1251 cannot hold
// is kept for exact matches only. Entries are ordered by their look-alike key, so texts
// that are similar, or that start alike, sit together; a second order by the key without
// its first character finds codes of which the typed text lacks the first character.
#pragma once
#include "base/base_file.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class CodeTable {
public:
    // Lines 1 on (line 0 is the header); empty fields are left out.
    static CodeTable Build(const BaseTable& table, size_t column);

    size_t Size() const { return codes_.size(); }
    std::string_view Raw(uint32_t i) const { return codes_[i].raw; }  // the base's bytes
    std::string_view Text(uint32_t i) const;                          // in 1251
    std::string_view Key(uint32_t i) const;
    bool Foldable(uint32_t i) const { return codes_[i].foldable; }
    // The lines holding entry i, in file order.
    std::span<const uint32_t> Lines(uint32_t i) const;

    // The entries (numbered in key order) whose key equals, or starts with, the given key.
    struct Range {
        size_t begin = 0, end = 0;
    };
    Range KeyEqual(std::string_view key) const;
    Range KeyPrefix(std::string_view key) const;
    // Positions in TailOrder() (entries of two characters or more, by key without the
    // first character) whose key tail equals the given key.
    const std::vector<uint32_t>& TailOrder() const { return tailOrder_; }
    Range TailEqual(std::string_view key) const;

private:
    struct Code {
        std::string_view raw;
        uint32_t text, length;  // into text_ and key_ (the same places)
        uint32_t lines, count;  // into lines_
        bool foldable;
    };
    std::vector<Code> codes_;
    std::string text_, key_;
    std::vector<uint32_t> lines_, tailOrder_;
};

}  // namespace kx
