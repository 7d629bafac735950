#include "base/base_file.h"

#include "config/settings.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kx {

namespace {

// Every offset, and every field number (at most one per byte plus one), fits in 32 bits.
constexpr size_t kMaxBytes = std::numeric_limits<uint32_t>::max() - 1;

// Where the text ends: at its first NUL, if any.
size_t TextLength(std::string_view text) {
    const void* nul = std::memchr(text.data(), '\0', text.size());
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text.data()) : text.size();
}

// The start of the next line after the break at pos (CR LF is one break).
size_t SkipBreak(std::string_view text, size_t pos) {
    return pos + ((text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1);
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
    text = text.substr(0, TextLength(text));
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {  // a break at the very end starts no further line
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end < text.size() ? SkipBreak(text, end) : end;
    }
    return lines;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {  // so an empty last piece is dropped
        size_t end = line.find(';', pos);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return fields;
}

BaseTable BaseTable::Parse(std::string bytes) {
    if (bytes.size() > kMaxBytes)
        throw EOutOfMemory(Format("Base file too large (%d bytes; the limit is 4 GiB)", static_cast<long long>(bytes.size())));
    BaseTable t;
    t.bytes_ = std::move(bytes);
    const size_t n = TextLength(t.bytes_);
    const char* d = t.bytes_.data();

    // Size the index once: at most one line per break (+1); a field either ends at a ";"
    // or is the last piece of a line, which then holds some other byte.
    size_t breaks = 0, semicolons = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = d[i];
        breaks += (c == '\r') | (c == '\n');
        semicolons += c == ';';
    }
    const size_t others = n - breaks - semicolons;
    t.lineFields_.reserve(breaks + 2);
    t.lineEnd_.reserve(breaks + 1);
    t.fieldStart_.reserve(semicolons + std::min(breaks + 1, others));

    size_t pos = 0;
    while (pos < n) {
        t.lineFields_.push_back(static_cast<uint32_t>(t.fieldStart_.size()));
        size_t field = pos;
        for (; pos < n; ++pos) {
            const char c = d[pos];
            if (c == ';') {
                t.fieldStart_.push_back(static_cast<uint32_t>(field));
                field = pos + 1;
            } else if (c == '\r' || c == '\n') {
                break;
            }
        }
        if (field < pos) t.fieldStart_.push_back(static_cast<uint32_t>(field));  // empty last piece dropped
        t.lineEnd_.push_back(static_cast<uint32_t>(pos));
        if (pos < n) pos += (d[pos] == '\r' && pos + 1 < n && d[pos + 1] == '\n') ? 2 : 1;
    }
    t.lineFields_.push_back(static_cast<uint32_t>(t.fieldStart_.size()));
    return t;
}

size_t BaseTable::LineCount() const { return lineEnd_.size(); }

size_t BaseTable::FieldCount(size_t line) const {
    return line < LineCount() ? lineFields_[line + 1] - lineFields_[line] : 0;
}

std::string_view BaseTable::Field(size_t line, size_t field) const {
    if (field >= FieldCount(line)) return {};
    const size_t index = lineFields_[line] + field;
    const size_t begin = fieldStart_[index];
    size_t end;
    if (index + 1 < lineFields_[line + 1]) {
        end = fieldStart_[index + 1] - 1;  // the ";" before the next field
    } else {
        end = lineEnd_[line];
        if (bytes_[end - 1] == ';') --end;  // the empty piece after it was dropped
    }
    return std::string_view(bytes_).substr(begin, end - begin);
}

size_t BaseTable::MemoryBytes() const {
    return bytes_.capacity() +
           sizeof(uint32_t) * (lineFields_.capacity() + lineEnd_.capacity() + fieldStart_.capacity());
}

std::string BaseFilePath() {
    const CurrentSettings& s = Settings();
    return DataFolder() + s.DefaultBase + "\\" + s.SmdBase;
}

}  // namespace kx
