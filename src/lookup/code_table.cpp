#include "lookup/code_table.h"

#include "lookup/look_alike.h"
#include "platform/cp1251.h"

#include <algorithm>
#include <functional>
#include <ranges>

namespace kx {

CodeTable CodeTable::Build(const BaseTable& table, size_t column) {
    CodeTable t;
    const size_t lineCount = table.LineCount();
    // An open-addressing table of entry numbers: a node per code would cost more than the
    // codes themselves.
    size_t capacity = 16;
    while (capacity < 2 * lineCount) capacity *= 2;
    std::vector<uint32_t> seen(capacity, UINT32_MAX);
    const std::hash<std::string_view> hash;
    std::vector<uint32_t> entryOf(lineCount, UINT32_MAX);
    for (size_t line = 1; line < lineCount; ++line) {
        const std::string_view f = table.Field(line, column);
        if (f.empty()) continue;
        size_t at = hash(f) & (capacity - 1);
        while (seen[at] != UINT32_MAX && t.codes_[seen[at]].raw != f)
            at = (at + 1) & (capacity - 1);
        if (seen[at] == UINT32_MAX) {
            seen[at] = static_cast<uint32_t>(t.codes_.size());
            t.codes_.push_back({f, 0, 0, 0, 0, true});
        }
        entryOf[line] = seen[at];
        ++t.codes_[seen[at]].count;
    }
    // Lines grouped by entry, in file order within each.
    uint32_t next = 0;
    for (Code& c : t.codes_) {
        c.lines = next;
        next += c.count;
        c.count = 0;
    }
    t.lines_.resize(next);
    for (size_t line = 1; line < lineCount; ++line)
        if (entryOf[line] != UINT32_MAX) {
            Code& c = t.codes_[entryOf[line]];
            t.lines_[c.lines + c.count++] = static_cast<uint32_t>(line);
        }
    // The 1251 text and its key.
    const BaseEncoding enc = table.Encoding();
    for (Code& c : t.codes_) {
        std::string text(c.raw);
        if (enc == BaseEncoding::Utf8) {
            const std::string chars = BaseUtf8(enc, c.raw);
            text = Utf8ToCp1251(chars);
            c.foldable = Cp1251ToUtf8(text) == chars;
        }
        c.text = static_cast<uint32_t>(t.text_.size());
        c.length = static_cast<uint32_t>(text.size());
        t.text_ += text;
        t.key_ += LookAlikeKey(text, BaseEncoding::Cp1251);
    }
    // The entries numbered in key order, their texts and lines stored in it too: a search
    // walks ranges of that order, and so walks memory from one end.
    std::vector<uint32_t> order(t.codes_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&t](uint32_t a, uint32_t b) { return t.Key(a) < t.Key(b); });
    std::vector<Code> codes;
    codes.reserve(t.codes_.size());
    std::string text, key;
    text.reserve(t.text_.size());
    key.reserve(t.key_.size());
    std::vector<uint32_t> lines;
    lines.reserve(t.lines_.size());
    for (const uint32_t i : order) {
        Code c = t.codes_[i];
        text += t.Text(i);
        key += t.Key(i);
        c.text = static_cast<uint32_t>(text.size() - c.length);
        const auto held = t.Lines(i);
        c.lines = static_cast<uint32_t>(lines.size());
        lines.insert(lines.end(), held.begin(), held.end());
        codes.push_back(c);
    }
    t.codes_ = std::move(codes);
    t.text_ = std::move(text);
    t.key_ = std::move(key);
    t.lines_ = std::move(lines);
    for (uint32_t i = 0; i < t.codes_.size(); ++i)
        if (t.codes_[i].length >= 2) t.tailOrder_.push_back(i);
    std::sort(t.tailOrder_.begin(), t.tailOrder_.end(),
              [&t](uint32_t a, uint32_t b) { return t.Key(a).substr(1) < t.Key(b).substr(1); });
    return t;
}

std::string_view CodeTable::Text(uint32_t i) const {
    return std::string_view(text_).substr(codes_[i].text, codes_[i].length);
}

std::string_view CodeTable::Key(uint32_t i) const {
    return std::string_view(key_).substr(codes_[i].text, codes_[i].length);
}

std::span<const uint32_t> CodeTable::Lines(uint32_t i) const {
    return std::span<const uint32_t>(lines_).subspan(codes_[i].lines, codes_[i].count);
}

CodeTable::Range CodeTable::KeyEqual(std::string_view key) const {
    const auto entries = std::views::iota(uint32_t{0}, static_cast<uint32_t>(codes_.size()));
    const auto lo = std::ranges::partition_point(entries, [&](uint32_t i) { return Key(i) < key; });
    const auto hi = std::ranges::partition_point(std::ranges::subrange(lo, entries.end()),
                                                 [&](uint32_t i) { return Key(i) == key; });
    return {static_cast<size_t>(lo - entries.begin()), static_cast<size_t>(hi - entries.begin())};
}

CodeTable::Range CodeTable::KeyPrefix(std::string_view key) const {
    const auto entries = std::views::iota(uint32_t{0}, static_cast<uint32_t>(codes_.size()));
    const auto lo = std::ranges::partition_point(entries, [&](uint32_t i) { return Key(i) < key; });
    const auto hi = std::ranges::partition_point(
        std::ranges::subrange(lo, entries.end()),
        [&](uint32_t i) { return Key(i).substr(0, key.size()) == key; });
    return {static_cast<size_t>(lo - entries.begin()), static_cast<size_t>(hi - entries.begin())};
}

CodeTable::Range CodeTable::TailEqual(std::string_view key) const {
    auto tail = [this](uint32_t i) { return Key(i).substr(1); };
    const auto lo = std::partition_point(tailOrder_.begin(), tailOrder_.end(),
                                         [&](uint32_t i) { return tail(i) < key; });
    const auto hi =
        std::partition_point(lo, tailOrder_.end(), [&](uint32_t i) { return tail(i) == key; });
    return {static_cast<size_t>(lo - tailOrder_.begin()),
            static_cast<size_t>(hi - tailOrder_.begin())};
}

}  // namespace kx
