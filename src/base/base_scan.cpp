#include "base/base_scan.h"

#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kx {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// DetectEncoding's answer for a text given in pieces: a sequence cut by a piece's end is
// checked once the next piece completes it.
class EncodingCheck {
public:
    void Feed(std::string_view piece) {
        if (head_.size() < kBom.size()) head_ += piece.substr(0, kBom.size() - head_.size());
        if (!valid_ || head_ == kBom) return;  // decided
        if (carried_ > 0) {
            const size_t take = std::min(need_ - carried_, piece.size());
            std::memcpy(carry_ + carried_, piece.data(), take);
            carried_ += take;
            piece.remove_prefix(take);
            if (carried_ < need_) return;
            carried_ = 0;
            if (ValidUtf8Length(std::string_view(carry_, need_), multiByte_) != need_) {
                valid_ = false;
                return;
            }
        }
        size_t end = piece.size();
        for (size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
            const auto c = static_cast<unsigned char>(piece[piece.size() - back]);
            if ((c & 0xC0) == 0x80) continue;  // a continuation byte
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back) {
                end = piece.size() - back;
                need_ = length;
            }
            break;
        }
        if (ValidUtf8Length(piece.substr(0, end), multiByte_) != end) {
            valid_ = false;
            return;
        }
        carried_ = piece.size() - end;
        std::memcpy(carry_, piece.data() + end, carried_);
    }

    BaseEncoding Encoding() const {
        if (head_ == kBom) return BaseEncoding::Utf8;
        return valid_ && carried_ == 0 && multiByte_ ? BaseEncoding::Utf8 : BaseEncoding::Cp1251;
    }

private:
    std::string head_;  // the text's first bytes, for the byte-order mark
    bool valid_ = true, multiByte_ = false;
    char carry_[4];
    size_t carried_ = 0, need_ = 0;
};

// The lines whose field `column` is one of a few texts, found in a text given in pieces. The
// line and field rules are BaseTable's: CR, LF and CR LF end a line, ";" a field.
class LineScan {
public:
    struct Found {
        uint64_t offset;
        size_t length;
        unsigned texts;  // bit i: texts[i]
    };

    // texts: none empty, none holding a stop byte (such a text is no field's).
    LineScan(size_t column, std::vector<std::string> texts)
        : column_(column), texts_(std::move(texts)) {}

    void Feed(std::string_view piece) {
        const char* b = piece.data();
        const size_t n = piece.size();
        size_t p = 0;
        if (afterCr_) {
            afterCr_ = false;
            if (n > 0 && b[0] == '\n') p = 1;  // the LF of a CR LF cut by the piece's end
        }
        lf_ = cr_ = 0;
        lfKnown_ = crKnown_ = false;
        while (p < n) {
            if (!inLine_) StartLine(at_ + p);
            const size_t e = NextBreak(b, p, n);
            Segment(b + p, e - p);
            if (e == n) break;
            EndLine(at_ + e);
            if (b[e] == '\r') {
                if (e + 1 == n) afterCr_ = true;
                p = e + 1 + (e + 1 < n && b[e + 1] == '\n');
            } else {
                p = e + 1;
            }
        }
        at_ += n;
    }

    // The text ends: a line still open ends with it.
    void End() {
        if (inLine_) EndLine(at_);
    }

    uint64_t HeaderLength() const { return headerLength_; }
    const std::vector<Found>& Lines() const { return found_; }

private:
    // The first CR or LF from p, or n: each found once per piece, kept until passed.
    size_t NextBreak(const char* b, size_t p, size_t n) {
        auto find = [&](char c, size_t& at, bool& known) {
            if (known && at >= p) return;
            const void* hit = std::memchr(b + p, c, n - p);
            at = hit ? static_cast<size_t>(static_cast<const char*>(hit) - b) : n;
            known = true;
        };
        find('\n', lf_, lfKnown_);
        find('\r', cr_, crKnown_);
        return std::min(lf_, cr_);
    }

    void StartLine(uint64_t offset) {
        inLine_ = true;
        lineStart_ = offset;
        field_ = 0;
        done_ = header_;  // the header line is never a match
        header_ = false;
        hits_ = 0;
        std::fill(std::begin(matched_), std::end(matched_), 0);
        alive_ = (1u << texts_.size()) - 1;
    }

    // Bytes of the open line, without a break.
    void Segment(const char* s, size_t n) {
        if (done_) return;
        while (field_ < column_) {
            const void* semicolon = std::memchr(s, ';', n);
            if (!semicolon) return;
            const size_t skip = static_cast<size_t>(static_cast<const char*>(semicolon) - s) + 1;
            s += skip;
            n -= skip;
            ++field_;
        }
        for (size_t i = 0; i < texts_.size(); ++i) {
            if (!(alive_ & (1u << i))) continue;
            const std::string& t = texts_[i];
            const size_t take = std::min(t.size() - matched_[i], n);
            if (std::memcmp(s, t.data() + matched_[i], take) != 0) {
                alive_ &= ~(1u << i);
                continue;
            }
            matched_[i] += take;
            if (take < n) {  // the field ends here, or goes on past the text
                alive_ &= ~(1u << i);
                if (s[take] == ';') hits_ |= 1u << i;
            }
        }
        done_ = alive_ == 0;
    }

    void EndLine(uint64_t end) {
        inLine_ = false;
        if (lineStart_ == 0) headerLength_ = end;  // only line 0 starts there
        if (!done_ && field_ == column_)
            for (size_t i = 0; i < texts_.size(); ++i)
                if ((alive_ & (1u << i)) && matched_[i] == texts_[i].size()) hits_ |= 1u << i;
        if (hits_) found_.push_back({lineStart_, static_cast<size_t>(end - lineStart_), hits_});
    }

    const size_t column_;
    const std::vector<std::string> texts_;
    uint64_t at_ = 0;  // the offset of the piece being fed
    bool afterCr_ = false, inLine_ = false, header_ = true;
    size_t lf_ = 0, cr_ = 0;
    bool lfKnown_ = false, crKnown_ = false;
    // The open line: its start, the field its bytes are in now, and per text how much of it
    // the field has matched while still alive (bit i of alive_), or whether it is a hit.
    uint64_t lineStart_ = 0;
    size_t field_ = 0;
    size_t matched_[2] = {0, 0};
    unsigned alive_ = 0, hits_ = 0;
    bool done_ = false;
    uint64_t headerLength_ = 0;
    std::vector<Found> found_;
};

// The stop bytes a field never holds.
bool HoldsStop(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return kFieldStop[static_cast<unsigned char>(c)]; });
}

// One read of the file; null when it changed under the re-reading of the lines found.
std::shared_ptr<const BaseTable> Scan(const std::string& described, size_t column,
                                      const QString& text, size_t blockSize) {
    // The text in each encoding the file may turn out to have: bit 0 code page 1251, bit 1
    // UTF-8.
    std::vector<std::string> texts;
    std::vector<unsigned> encodingsOf;
    for (const BaseEncoding e : {BaseEncoding::Cp1251, BaseEncoding::Utf8}) {
        const unsigned bit = e == BaseEncoding::Cp1251 ? 1u : 2u;
        std::string bytes = BaseBytes(e, text);
        if (bytes.empty() || HoldsStop(bytes)) continue;
        if (!texts.empty() && texts.back() == bytes) {
            encodingsOf.back() |= bit;
            continue;
        }
        texts.push_back(std::move(bytes));
        encodingsOf.push_back(bit);
    }

    FileBlocks file(described, blockSize, kMaxBaseBytes, kBaseTooLarge);
    LineScan lines(column, texts);
    EncodingCheck encoding;
    uint64_t at = 0;
    size_t nul = std::string::npos;  // where the first NUL ends the text
    bool hidden = false;             // and bytes other than NULs follow it
    for (std::string_view piece = file.Next(); !piece.empty(); piece = file.Next()) {
        std::string_view rest;
        if (nul == std::string::npos) {
            const void* z = std::memchr(piece.data(), '\0', piece.size());
            const size_t textBytes =
                z ? static_cast<size_t>(static_cast<const char*>(z) - piece.data()) : piece.size();
            lines.Feed(piece.substr(0, textBytes));
            encoding.Feed(piece.substr(0, textBytes));
            if (z) {
                nul = static_cast<size_t>(at + textBytes);
                rest = piece.substr(textBytes);
            }
        } else {
            rest = piece;
        }
        if (!hidden) hidden = rest.find_first_not_of('\0') != std::string_view::npos;
        at += piece.size();
    }
    lines.End();

    // The lines found, read again: few, and far apart in a large file.
    const BaseEncoding enc = encoding.Encoding();
    const unsigned wanted = enc == BaseEncoding::Cp1251 ? 1u : 2u;
    std::string window;
    uint64_t windowAt = 0;
    std::string extract;
    auto add = [&](uint64_t offset, size_t length) {
        if (offset < windowAt || offset + length > windowAt + window.size()) {
            window = file.ReadAt(offset, std::max(length, blockSize));
            windowAt = offset;
            if (window.size() < length) return false;
        }
        extract.append(window, static_cast<size_t>(offset - windowAt), length);
        return true;
    };
    if (!add(0, static_cast<size_t>(lines.HeaderLength()))) return nullptr;
    for (const LineScan::Found& f : lines.Lines()) {
        unsigned encodings = 0;
        for (size_t i = 0; i < texts.size(); ++i)
            if (f.texts & (1u << i)) encodings |= encodingsOf[i];
        if (!(encodings & wanted)) continue;
        extract += '\n';
        if (!add(f.offset, f.length)) return nullptr;
    }
    return std::make_shared<const BaseTable>(
        BaseTable::ParseExtract(std::move(extract), enc, hidden ? nul : std::string::npos));
}

}  // namespace

LoadedTable ScanBaseFile(const std::string& described, size_t column, const QString& text,
                         size_t blockSize, const std::function<void()>& afterRead) {
    return ReadUnchanged(
        described, [&] { return Scan(described, column, text, blockSize); }, afterRead);
}

}  // namespace kx
