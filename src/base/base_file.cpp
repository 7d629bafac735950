#include "base/base_file.h"

#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kx {

namespace {

// Every offset, and every field number (at most one per byte plus one), fits in 32 bits.
static_assert(kMaxBaseBytes == std::numeric_limits<uint32_t>::max() - 1);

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

std::string JoinFields(const std::vector<std::string_view>& fields) {
    size_t n = fields.size();
    while (n > 0 && fields[n - 1].empty()) --n;
    std::string line;
    for (size_t i = 0; i < n; ++i) {
        if (i) line += ';';
        line += fields[i];
    }
    return line;
}

BaseTable BaseTable::Parse(std::string bytes) { return Parse(FileBytes(std::move(bytes))); }

BaseTable BaseTable::Parse(FileBytes bytes) {
    if (bytes.size() > kMaxBaseBytes)
        throw EOutOfMemory(Format(kBaseTooLarge, static_cast<long long>(bytes.size())));
    BaseTable t;
    t.bytes_ = std::move(bytes);
    const char* d = t.bytes_.data();

    // Size the index once: one line per line end (CR LF counts once) plus one; a field
    // either ends at a ";" or is the last piece of a line, which then holds another byte.
    // Counted in blocks of a fixed size with byte counters, which compilers turn into
    // vector code: this pass costs about a millisecond on a base of 18 MB. It counts the
    // NULs too, so that a base without one (every base but a damaged one) is read once here.
    size_t cr = 0, lf = 0, crlf = 0, semicolons = 0, nuls = 0;
    const auto count = [&](size_t end) {
        cr = lf = crlf = semicolons = nuls = 0;
        size_t i = 0;
        constexpr size_t kBlock = 128;
        for (; i + kBlock <= end; i += kBlock) {
            const char* b = d + i;  // b[kBlock] is still inside the string (at worst its NUL)
            uint8_t r = 0, l = 0, rl = 0, sc = 0, z = 0;
            for (size_t k = 0; k < kBlock; ++k) {
                r += b[k] == '\r';
                l += b[k] == '\n';
                rl += (b[k] == '\r') & (b[k + 1] == '\n');
                sc += b[k] == ';';
                z += b[k] == '\0';
            }
            cr += r;
            lf += l;
            crlf += rl;
            semicolons += sc;
            nuls += z;
        }
        for (; i < end; ++i) {
            cr += d[i] == '\r';
            lf += d[i] == '\n';
            crlf += (d[i] == '\r') & (d[i + 1] == '\n');
            semicolons += d[i] == ';';
            nuls += d[i] == '\0';
        }
    };
    count(t.bytes_.size());
    size_t n = t.bytes_.size();
    if (nuls > 0) {  // the text ends at its first NUL: counted again up to there
        n = TextLength(t.bytes_.view());
        if (t.bytes_.view().find_first_not_of('\0', n) != std::string_view::npos) t.hiddenFrom_ = n;
        count(n);
    }
    const size_t breaks = cr + lf - crlf;
    const size_t others = n - semicolons - cr - lf;
    t.encoding_ = DetectEncoding(std::string_view(d, n));
    // Reserved and advised before the first touch: the index of a large base is fresh memory.
    t.lineFields_.reserve(breaks + 2);
    t.fieldStart_.reserve(semicolons + std::min(breaks + 1, others));
    AskForHugePages(t.lineFields_.data(), t.lineFields_.capacity() * sizeof(uint32_t));
    AskForHugePages(t.fieldStart_.data(), t.fieldStart_.capacity() * sizeof(uint32_t));
    t.lineFields_.resize(breaks + 2);
    t.fieldStart_.resize(semicolons + std::min(breaks + 1, others));
    uint32_t* lineFields = t.lineFields_.data();
    uint32_t* fieldStart = t.fieldStart_.data();

    // One pass over the stops (";", CR, LF) in order. A line is open from its first byte
    // until its break; a break at the very end opens no further line.
    size_t lines = 0, fields = 0;
    size_t field = 0;  // where the open line's current field starts
    size_t skip = 0;   // a stop before this is the LF of a CR LF already taken
    bool open = n > 0;
    if (open) lineFields[lines++] = 0;
    // The counts above size the index. A mapped file that another program rewrites could
    // hold more stops now than it did then: the cut ends where room does (what it then
    // holds is read again, its file having changed), never past the index's end.
    const size_t fieldRoom = t.fieldStart_.size(), lineRoom = t.lineFields_.size() - 1;
    bool full = false;
    auto stop = [&](size_t p) {
        if (p < skip) return;
        const bool ends = d[p] == ';' || field < p;  // a field; an empty last piece is dropped
        if (ends && fields == fieldRoom) {
            full = true;
            return;
        }
        if (d[p] == ';') {
            fieldStart[fields++] = static_cast<uint32_t>(field);
            field = p + 1;
            return;
        }
        if (ends) fieldStart[fields++] = static_cast<uint32_t>(field);
        field = skip = p + ((d[p] == '\r' && d[p + 1] == '\n') ? 2 : 1);  // d[n] is a NUL
        open = field < n;
        if (open && lines == lineRoom) full = true;
        else if (open) lineFields[lines++] = static_cast<uint32_t>(fields);
    };
    size_t at = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a mask of the stops among them. Most sixteen bytes hold no
    // break: their ";"s only end fields, without the checks a break needs (a ";" is never
    // the LF of a CR LF that skip passes over).
    const __m128i semicolonV = _mm_set1_epi8(';'), crV = _mm_set1_epi8('\r'),
                  lfV = _mm_set1_epi8('\n');
    // While room is left for sixteen more stops, none needs the room checked.
    for (; at + 16 <= n && fields + 16 <= fieldRoom && lines + 16 <= lineRoom; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
        const auto semicolonMask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, semicolonV)));
        const auto breakMask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, crV), _mm_cmpeq_epi8(v, lfV))));
        if (breakMask == 0) {
            for (unsigned m = semicolonMask; m; m &= m - 1) {
                fieldStart[fields++] = static_cast<uint32_t>(field);
                field = at + static_cast<size_t>(std::countr_zero(m)) + 1;
            }
            continue;
        }
        unsigned mask = semicolonMask | breakMask;
        while (mask) {
            stop(at + static_cast<size_t>(std::countr_zero(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; at < n && !full; ++at)
        if (kFieldStop[static_cast<unsigned char>(d[at])]) stop(at);
    if (open && field < n && fields < fieldRoom)
        fieldStart[fields++] = static_cast<uint32_t>(field);
    lineFields[lines++] = static_cast<uint32_t>(fields);
    t.lineFields_.resize(lines);  // keeps the capacity reserved above: no copy
    t.fieldStart_.resize(fields);
    return t;
}

BaseTable BaseTable::ParseExtract(std::string bytes, BaseEncoding encoding, size_t hiddenFrom) {
    BaseTable t = Parse(std::move(bytes));
    t.encoding_ = encoding;
    t.hiddenFrom_ = hiddenFrom;
    return t;
}

std::string BaseTable::CutShortNote() const {
    if (hiddenFrom_ == std::string::npos) return {};
    return Format("a NUL byte at offset %d ends the text; the lines after it are not read",
                  static_cast<long long>(hiddenFrom_));
}

size_t BaseTable::LineCount() const { return lineFields_.empty() ? 0 : lineFields_.size() - 1; }

size_t BaseTable::FieldCount(size_t line) const {
    return line < LineCount() ? lineFields_[line + 1] - lineFields_[line] : 0;
}

std::string_view BaseTable::Field(size_t line, size_t field) const {
    const size_t count = FieldCount(line);
    if (field >= count) return {};
    const size_t index = lineFields_[line] + field;
    const size_t begin = fieldStart_[index];
    // A field that is not its line's last ends at the ";" just before the next one.
    if (field + 1 < count) return bytes_.view().substr(begin, fieldStart_[index + 1] - 1 - begin);
    return bytes_.view().substr(begin, LastFieldEnd(begin) - begin);
}

long long BaseTable::FindLine(size_t field, std::string_view text, size_t lineLimit) const {
    const size_t lines = std::min(lineLimit, LineCount());
    const std::string_view all = bytes_.view();
    for (size_t line = 0; line < lines; ++line) {
        const size_t first = lineFields_[line], count = lineFields_[line + 1] - first;
        if (field >= count) {
            if (text.empty()) return static_cast<long long>(line);
            continue;
        }
        const size_t begin = fieldStart_[first + field];
        if (field + 1 < count) {
            // Lengths decide most rows without touching the text itself.
            if (fieldStart_[first + field + 1] - 1 - begin == text.size() &&
                all.compare(begin, text.size(), text) == 0)
                return static_cast<long long>(line);
        } else if (Field(line, field) == text) {
            return static_cast<long long>(line);
        }
    }
    return -1;
}

size_t BaseTable::MemoryBytes() const {
    return bytes_.capacity() + sizeof(uint32_t) * (lineFields_.capacity() + fieldStart_.capacity());
}

BaseEncoding DetectEncoding(std::string_view bytes) {
    bytes = bytes.substr(0, TextLength(bytes));
    if (bytes.starts_with(kUtf8Bom)) return BaseEncoding::Utf8;
    bool multiByte = false;
    return ValidUtf8Length(bytes, multiByte) == bytes.size() && multiByte ? BaseEncoding::Utf8
                                                                          : BaseEncoding::Cp1251;
}

std::string BaseUtf8(BaseEncoding encoding, std::string_view bytes) {
    if (encoding == BaseEncoding::Cp1251) return Cp1251ToUtf8(bytes);
    return WellFormedUtf8(WithoutUtf8Bom(bytes));
}

std::string BaseBytesOfUtf8(BaseEncoding encoding, std::string_view utf8) {
    if (encoding == BaseEncoding::Cp1251) return Utf8ToCp1251(utf8);
    return WellFormedUtf8(utf8);
}

std::string Cp1251Text(BaseEncoding encoding, std::string_view bytes) {
    if (encoding == BaseEncoding::Cp1251) return std::string(bytes);
    return Utf8ToCp1251(WithoutUtf8Bom(bytes));
}

long SourceColumnOf(BaseEncoding encoding, const std::vector<std::string_view>& header) {
    // Spaces as the toolkit trims them, of those a base may hold around a caption.
    auto trimmed = [](std::string_view t) {
        for (bool cut = true; cut;) {
            cut = false;
            for (std::string_view space : {" ", "\t", "\v", "\f", "\xC2\xA0"}) {
                if (t.starts_with(space)) t.remove_prefix(space.size()), cut = true;
                if (t.ends_with(space)) t.remove_suffix(space.size()), cut = true;
            }
        }
        return t;
    };
    for (size_t i = 6; i < header.size(); ++i) {
        const std::string caption = BaseUtf8(encoding, header[i]);
        if (trimmed(caption) == kSourceCaption) return static_cast<long>(i);
    }
    return -1;
}

long SourceColumn(const BaseTable& table) {
    std::vector<std::string_view> header;
    for (size_t i = 0; i < table.FieldCount(0); ++i) header.push_back(table.Field(0, i));
    return SourceColumnOf(table.Encoding(), header);
}

LoadedTable ReadUnchanged(const std::string& described,
                          const std::function<std::shared_ptr<const BaseTable>()>& read,
                          const std::function<void()>& afterRead) {
    constexpr int kTries = 4;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        LoadedTable loaded;
        FileStamp after;
        try {
            // Stamped before the read, so that a change during it cannot go unnoticed.
            StampOf(described, loaded.stamp);
            loaded.table = read();
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory("Out of memory");
        }
        if (afterRead) afterRead();
        if (loaded.table && StampOf(described, after) && after == loaded.stamp) return loaded;
    }
    throw EReadError(Format("The base file \"%s\" kept changing while it was read", described));
}

LoadedTable LoadBaseFile(const std::string& described, const std::function<void()>& afterRead) {
    return ReadUnchanged(
        described,
        [&] {
            return std::make_shared<const BaseTable>(
                BaseTable::Parse(ReadWholeFileBytes(described, kMaxBaseBytes, kBaseTooLarge)));
        },
        afterRead);
}

}  // namespace kx
