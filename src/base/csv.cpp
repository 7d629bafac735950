#include "base/csv.h"

#include "base/base_file.h"
#include "platform/cp1251.h"

#include <QCoreApplication>
#include <QString>

namespace kx {

namespace {

// A reason a file cannot be read as a table, in the language the program speaks, as 1251
// bytes like every error message.
std::string Why(const QString& text) { return FromUnicode(text); }

// The line (from 1) that the byte at `offset` lies on: CR, LF and CR LF each end a line.
size_t LineAt(std::string_view text, size_t offset) {
    size_t line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    return line;
}

std::string Hex(unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

// The file's text as UTF-8, or the reason it is none of the encodings taken.
std::string ToUtf8(std::string_view bytes, CsvEncoding& encoding) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        throw ECsvError(1, Why(QCoreApplication::translate(
                               "kx::Csv", "UTF-16 text; save the file as UTF-8 or Windows-1251")));
    const bool bom = bytes.starts_with(kUtf8Bom);
    if (bom) bytes.remove_prefix(kUtf8Bom.size());
    if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        throw ECsvError(LineAt(bytes, nul), Why(QCoreApplication::translate(
                                                "kx::Csv", "a NUL byte: this is not a text file")));
    bool multiByte = false;
    const size_t valid = ValidUtf8Length(bytes, multiByte);
    if (valid == bytes.size()) {
        encoding = CsvEncoding::Utf8;
        return std::string(bytes);
    }
    // Marked as UTF-8, or UTF-8 up to a broken sequence: taking the rest as 1251 would
    // import garbled text without a word.
    if (bom || multiByte)
        throw ECsvError(
            LineAt(bytes, valid),
            Why(QCoreApplication::translate("kx::Csv", "invalid UTF-8 (byte %1)")
                    .arg(QString::fromStdString(Hex(static_cast<unsigned char>(bytes[valid]))))));
    if (const size_t hole = bytes.find('\x98'); hole != std::string_view::npos)
        throw ECsvError(
            LineAt(bytes, hole),
            Why(QCoreApplication::translate(
                "kx::Csv", "byte 0x98, which is neither UTF-8 nor a Windows-1251 character")));
    encoding = CsvEncoding::Cp1251;
    return ToUnicode(bytes).toUtf8().toStdString();
}

// The separator the header row (the first non-blank line) holds most often outside quotes.
char DetectDelimiter(std::string_view text) {
    size_t counts[3] = {0, 0, 0};  // tab, ";", ","
    bool quoted = false, started = false;
    for (const char c : text) {
        if (!started && (c == '\r' || c == '\n')) continue;
        started = true;
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == '\r' || c == '\n')) break;
        else if (!quoted && c == '\t') ++counts[0];
        else if (!quoted && c == ';') ++counts[1];
        else if (!quoted && c == ',') ++counts[2];
    }
    const char delimiters[3] = {'\t', ';', ','};
    size_t best = 2;
    for (size_t i = 0; i < 3; ++i)
        if (counts[i] > counts[best] || (counts[i] == counts[best] && counts[i] > 0 && i < best))
            best = i;
    return delimiters[best];
}

}  // namespace

ECsvError::ECsvError(size_t line, const std::string& what)
    : EReadError(Why(QCoreApplication::translate("kx::Csv", "line %1: ").arg(line)) + what),
      line_(line) {}

std::string_view CsvTable::Field(size_t record, size_t column) const {
    if (record >= lines_.size() || column >= columns_) return {};
    const size_t index = record * columns_ + column;
    const size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
}

CsvTable CsvTable::Parse(std::string_view bytes) {
    if (bytes.size() > kMaxBytes)
        throw ECsvError(1,
                        Why(QCoreApplication::translate("kx::Csv", "the file is larger than %1 MiB")
                                .arg(kMaxBytes >> 20)));
    CsvTable t;
    const std::string text = ToUtf8(bytes, t.encoding_);
    t.delimiter_ = DetectDelimiter(text);
    const char d = t.delimiter_;
    const size_t n = text.size();
    t.text_.reserve(n);

    size_t i = 0, line = 1;
    auto lineBreak = [&](size_t at) {  // the length of the break at `at`, 0 when none
        if (at >= n) return size_t(0);
        if (text[at] == '\r') return at + 1 < n && text[at + 1] == '\n' ? size_t(2) : size_t(1);
        return text[at] == '\n' ? size_t(1) : size_t(0);
    };
    std::vector<uint32_t> fields;  // the ends of the record being read
    while (i < n) {
        if (const size_t br = lineBreak(i)) {  // a blank line
            i += br;
            ++line;
            continue;
        }
        const size_t first = line;
        fields.clear();
        for (;;) {
            if (i < n && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= n)
                        throw ECsvError(first, Why(QCoreApplication::translate(
                                                   "kx::Csv", "a quoted field is never closed")));
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            t.text_ += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (const size_t br = lineBreak(i)) {
                        t.text_.append(text, i, br);
                        i += br;
                        ++line;
                        continue;
                    }
                    t.text_ += text[i++];
                }
                if (i < n && text[i] != d && !lineBreak(i))
                    throw ECsvError(line,
                                    Why(QCoreApplication::translate(
                                        "kx::Csv", "text after the closing quote of a field")));
            } else {
                const size_t begin = i;
                while (i < n && text[i] != d && !lineBreak(i)) ++i;
                t.text_.append(text, begin, i - begin);
            }
            fields.push_back(static_cast<uint32_t>(t.text_.size()));
            if (fields.size() > kMaxColumns)
                throw ECsvError(first,
                                Why(QCoreApplication::translate("kx::Csv", "more than %1 fields")
                                        .arg(kMaxColumns)));
            if (i < n && text[i] == d) {
                ++i;
                continue;
            }
            break;
        }
        if (t.lines_.empty()) t.columns_ = fields.size();
        else if (fields.size() != t.columns_)
            throw ECsvError(first, Why(QCoreApplication::translate(
                                           "kx::Csv", "%1 fields where the header has %2")
                                           .arg(fields.size())
                                           .arg(t.columns_)));
        t.ends_.insert(t.ends_.end(), fields.begin(), fields.end());
        t.lines_.push_back(static_cast<uint32_t>(first));
        if (const size_t br = lineBreak(i)) {
            i += br;
            ++line;
        }
    }
    if (t.lines_.empty())
        throw ECsvError(
            1, Why(QCoreApplication::translate("kx::Csv", "no header row: the file is empty")));
    return t;
}

}  // namespace kx
