// The base file cut into lines and fields, byte for byte (no code page, no trimming, no
// quoting).
//   lines:  CR, LF and CR LF each end a line; LF CR is two breaks; a NUL ends the text;
//           a break at the very end starts no further line.
//   fields: a line is cut at every ";"; an empty last piece is dropped, so "a;" is one
//           field, "a;;" two, ";" one empty field and an empty line none.
#pragma once
#include "platform/cp1251.h"
#include "platform/files.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// How a base file's bytes become characters. The table keeps the file's bytes either way;
// conversion happens at the screen, the terminal and the file system.
enum class BaseEncoding { Cp1251, Utf8 };

// The byte-order mark that opens a UTF-8 text, and a text without it.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline std::string_view WithoutUtf8Bom(std::string_view bytes) {
    return bytes.starts_with(kUtf8Bom) ? bytes.substr(kUtf8Bom.size()) : bytes;
}

// UTF-8 when the text starts with the UTF-8 byte-order mark, or when it is valid UTF-8 and
// holds at least one multi-byte sequence; code page 1251 otherwise (pure ASCII reads the
// same either way). Only the text before the first NUL counts.
BaseEncoding DetectEncoding(std::string_view bytes);

// Bytes of a base in that encoding -> characters (a leading byte-order mark dropped), and
// characters -> the bytes that base would hold for them (1251: '?' where it has none). The
// UTF-8 forms need no toolkit (the command line's quick search uses them); bytes that are
// no UTF-8 become U+FFFD.
std::string BaseUtf8(BaseEncoding encoding, std::string_view bytes);
std::string BaseBytesOfUtf8(BaseEncoding encoding, std::string_view utf8);
inline QString BaseText(BaseEncoding encoding, std::string_view bytes) {
    if (encoding == BaseEncoding::Cp1251) return ToUnicode(bytes);
    bytes = WithoutUtf8Bom(bytes);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline std::string BaseBytes(BaseEncoding encoding, const QString& text) {
    if (encoding == BaseEncoding::Cp1251) return FromUnicode(text);
    return text.toUtf8().toStdString();
}
// A cell as the program's own 1251 bytes (file names, web searches): unchanged from a 1251
// base, converted from a UTF-8 one.
std::string Cp1251Text(BaseEncoding encoding, std::string_view bytes);

// The caption of the column that gives each row's source address (UTF-8).
inline constexpr std::string_view kSourceCaption = "Источник";

// The bytes that end a field or a line; NUL ends the text.
inline constexpr auto kFieldStop = [] {
    std::array<bool, 256> stop{};
    stop[';'] = stop['\r'] = stop['\n'] = stop['\0'] = true;
    return stop;
}();

// The largest base file read (every offset fits in 32 bits), and what a larger one raises.
inline constexpr size_t kMaxBaseBytes = 0xFFFFFFFFu - 1;
inline constexpr const char* kBaseTooLarge = "Base file too large (%d bytes; the limit is 4 GiB)";

// Built for bases of hundreds of thousands of lines: the file's bytes in one buffer plus
// 32-bit offsets (no string per cell). Files of 4 GiB or more are refused (EOutOfMemory).
class BaseTable {
public:
    BaseTable() = default;  // no lines
    static BaseTable Parse(std::string bytes);
    static BaseTable Parse(FileBytes bytes);  // a base file as read, without a copy
    // Lines taken out of a larger text (none holding a break or a NUL), cut by the same rules:
    // Encoding() and CutShortNote() answer for that text, whose encoding is given and whose
    // first NUL hid the rest from hiddenFrom on (npos: nothing hidden).
    static BaseTable ParseExtract(std::string bytes, BaseEncoding encoding, size_t hiddenFrom);

    size_t LineCount() const;
    size_t FieldCount(size_t line) const;  // 0 for an empty line or line >= LineCount
    std::string_view Field(size_t line, size_t field) const;  // empty when out of range
    size_t MemoryBytes() const;
    // The bytes made the process's own: those of a mapped file may change under the table
    // until then, when another program rewrites the file in place (platform/file_mapping.h).
    void MakePrivate(const std::atomic<bool>* stop = nullptr) const { bytes_.MakePrivate(stop); }
    BaseEncoding Encoding() const { return encoding_; }  // detected by Parse
    // Empty, or a note that a NUL byte ended the text while bytes other than NULs follow it:
    // the lines after it are not in the table. Said by whoever shows the table's answers,
    // so that a code after it is never reported as missing without a word.
    std::string CutShortNote() const;
    // The first line below lineLimit whose field equals text byte for byte (a missing field
    // counts as empty); -1 when none. The search's inner loop, kept beside the index.
    long long FindLine(size_t field, std::string_view text,
                       size_t lineLimit) const;  // buffer + index
    // Calls f(index, text) for each of the first `limit` fields of a line (its FieldCount at
    // most), as Field gives them: the column-width pass's inner loop, inline for its speed.
    template <class F>
    void ForEachField(size_t line, size_t limit, F&& f) const {
        const size_t first = lineFields_[line], count = lineFields_[line + 1] - first;
        const size_t n = count < limit ? count : limit;
        const char* d = bytes_.data();
        for (size_t j = 0; j < n; ++j) {
            const size_t begin = fieldStart_[first + j];
            const size_t end = j + 1 < count ? fieldStart_[first + j + 1] - 1  // the ";" before it
                                             : LastFieldEnd(begin);
            f(j, std::string_view(d + begin, end - begin));
        }
    }

    // Calls f(line, texts) for lines [from, to) in order with their first N fields (empty
    // where a line has fewer), the texts of later lines asked for ahead: the index build's
    // walk, whose lines lie too far apart in the bytes for the reads to be waited for one
    // by one.
    template <size_t N, class F>
    void ForEachLineFields(size_t from, size_t to, F&& f) const {
        constexpr size_t kAhead = 16;
        const char* d = bytes_.data();
        const size_t lines = LineCount();
        std::array<std::string_view, N> texts;
        for (size_t line = from; line < to; ++line) {
            if (const size_t later = line + kAhead; later < lines) {
                const size_t first = lineFields_[later];
                if (first < lineFields_[later + 1]) __builtin_prefetch(d + fieldStart_[first]);
            }
            const size_t first = lineFields_[line], count = lineFields_[line + 1] - first;
            for (size_t j = 0; j < N; ++j) {
                if (j >= count) {
                    texts[j] = {};
                    continue;
                }
                const size_t begin = fieldStart_[first + j];
                const size_t end =
                    j + 1 < count ? fieldStart_[first + j + 1] - 1 : LastFieldEnd(begin);
                texts[j] = std::string_view(d + begin, end - begin);
            }
            f(line, texts);
        }
    }

    // Reads of the fields of lines far apart (a search's rows) wait for memory line by line.
    // A walk over such lines asks for each one some steps ahead, in stages that each need
    // the one before: where its fields are listed (0), where they start (1), its bytes (2).
    void Prefetch(size_t line, int stage) const {
        if (line >= LineCount()) return;
        if (stage == 0) return __builtin_prefetch(lineFields_.data() + line);
        const size_t first = lineFields_[line];
        if (first >= lineFields_[line + 1]) return;
        if (stage == 1) return __builtin_prefetch(fieldStart_.data() + first);
        // A line's six fields span two or three cache lines.
        const char* begin = bytes_.data() + fieldStart_[first];
        for (int ahead = 0; ahead < 3; ++ahead) __builtin_prefetch(begin + 64 * ahead);
    }

private:
    // Where a line's last field ends: at the first stop from begin. The text is followed
    // by a NUL (its first NUL, or the string's own), at which strcspn stops too; the
    // library's scan takes many bytes a step, and a base's last column is its longest.
    size_t LastFieldEnd(size_t begin) const {
        return begin + std::strcspn(bytes_.data() + begin, ";\r\n");
    }

    // A field runs from its start to the next ";", CR or LF, or to the end of the text:
    // starts alone locate every cell.
    FileBytes bytes_;
    size_t hiddenFrom_ = std::string::npos;  // the NUL that hides what follows it
    BaseEncoding encoding_ = BaseEncoding::Cp1251;
    std::vector<uint32_t>
        lineFields_;  // per line its first entry in fieldStart_; one extra at the end
    std::vector<uint32_t> fieldStart_;  // per field the offset of its first byte
};

// Calls f(i) for i in [0, n) in order, the fields of the lines visited some steps later asked
// for meanwhile (see Prefetch); at(i) gives the i-th line as (table or null, line).
template <class At, class F>
void ForEachLineAhead(size_t n, At&& at, F&& f) {
    constexpr size_t kStep = 4;
    auto ask = [&](size_t i, int stage) {
        if (i >= n) return;
        const auto [table, line] = at(i);
        if (table) table->Prefetch(line, stage);
    };
    for (size_t i = 0; i < n; ++i) {
        ask(i + 3 * kStep, 0);
        ask(i + 2 * kStep, 1);
        ask(i + kStep, 2);
        f(i);
    }
}

std::vector<std::string_view> SplitLines(std::string_view text);  // the line rule
std::vector<std::string_view> SplitFields(
    std::string_view line);  // the field rule (line holds no break)
// The line that splits back into these fields (none holding ";" or a break): joined by ";",
// empty fields at the end left out, since the field rule drops an empty last piece.
std::string JoinFields(const std::vector<std::string_view>& fields);

// The column of a header (fields as bytes) or a table, not one of the six described ones,
// whose caption is kSourceCaption, spaces around it ignored; -1 when there is none.
long SourceColumnOf(BaseEncoding encoding, const std::vector<std::string_view>& header);
long SourceColumn(const BaseTable& table);

// A base file read and cut into its table, with the stamp of the file the bytes came from.
struct LoadedTable {
    std::shared_ptr<const BaseTable> table;
    FileStamp stamp;
};
// Reads a base file: a regular file of less than 4 GiB (refused before a byte is read when
// larger, EOutOfMemory), stamped before and after the read. A file that changed meanwhile
// (rewritten in place) is read again; one still changing after a few tries raises EReadError
// rather than give a cut-off table. Running out of memory raises EOutOfMemory.
// afterRead, when given, runs between the read and the second stamp (tests change the file
// there).
LoadedTable LoadBaseFile(const std::string& described,
                         const std::function<void()>& afterRead = nullptr);
// The stamping and reading again behind LoadBaseFile, for any reader of a base file: `read`
// reads it and makes its table, or gives null when it saw the file change on the way.
LoadedTable ReadUnchanged(const std::string& described,
                          const std::function<std::shared_ptr<const BaseTable>()>& read,
                          const std::function<void()>& afterRead);

}  // namespace kx
