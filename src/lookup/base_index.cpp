#include "lookup/base_index.h"

#include "lookup/look_alike.h"
#include "platform/sync.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace kx {

namespace {

// The order of the index: look-alike keys byte by byte (a shorter key first), then the
// bytes themselves (unsigned, a shorter text first). Class bytes are never 0 for a byte
// other than NUL, which no field holds, so a text with a NUL orders as its bytes say.
int CompareKeys(std::string_view a, std::string_view b, const unsigned char* cls, size_t from) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = from; i < n; ++i) {
        const unsigned char ca = cls[static_cast<unsigned char>(a[i])];
        const unsigned char cb = cls[static_cast<unsigned char>(b[i])];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int CompareBytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);  // char_traits<char> compares as unsigned char
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The key's first two bytes: the counting sort's bucket. Never 0 for a field that holds text
// (class bytes are never 0 for a byte other than NUL, which no field holds).
uint32_t KeyBucket(const unsigned char* p, size_t n, const unsigned char* cls) {
    return uint32_t{cls[p[0]]} << 8 | (n < 2 ? 0u : cls[p[1]]);
}

constexpr size_t kBuckets = 65536;
// The bytes of a field the build keeps beside its entry (the entry's three and the tail's
// sixteen): most fields are whole in them, so that sorting rarely reads the table again.
constexpr size_t kInline = 19;
// A bucket whose fields are all this short sorts completely by one number: the key's bytes
// 2 to 4 and the field's bytes 0 to 4 (marking codes are mostly this short).
constexpr size_t kWholeInWord = 5;

using Entry = BaseIndex::Entry;

Entry EntryOf(const unsigned char* p, size_t n, size_t line) {
    const uint32_t b0 = p[0], b1 = n > 1 ? p[1] : 0u, b2 = n > 2 ? p[2] : 0u;
    return {static_cast<uint32_t>(line),
            b0 << 24 | b1 << 16 | b2 << 8 | static_cast<uint32_t>(std::min<size_t>(n, 255))};
}

size_t LengthOf(const Entry& e) { return e.head & 0xFF; }  // 255: at least 255

// A field's bytes 3 to 10 and 11 to 18, zero-padded, the first highest.
struct Tail {
    uint64_t a, b;
};

Tail TailOf(const unsigned char* p, size_t n) {
    const size_t m = std::min(n, kInline);
    Tail t{0, 0};
    size_t i = 3;
    for (; i < std::min<size_t>(m, 11); ++i) t.a = t.a << 8 | p[i];
    t.a <<= 8 * (11 - std::max<size_t>(i, 3));
    for (i = 11; i < m; ++i) t.b = t.b << 8 | p[i];
    t.b <<= 8 * (kInline - std::max<size_t>(i, 11));
    return t;
}

// Byte i (below kInline) of a field kept as its entry and tail; 0 past its end.
unsigned ByteAt(const Entry& e, const Tail& t, size_t i) {
    if (i < 3) return (e.head >> (24 - 8 * i)) & 0xFF;
    if (i < 11) return static_cast<unsigned>(t.a >> (8 * (10 - i))) & 0xFF;
    return static_cast<unsigned>(t.b >> (8 * (18 - i))) & 0xFF;
}

// What a field sorts by first within its bucket (fields whose keys share their first two
// bytes), the first byte highest. Where the bucket's longest field has `longest` bytes:
//   at most kWholeInWord: the key's bytes 2 to longest - 1, then the field's bytes 0 to
//     longest - 1, zero-padded: the whole order of key and bytes in one number;
//   longer: the key's bytes 2 to 9, zero-padded; equal words are finished by comparing.
uint64_t WordOf(const Entry& e, const Tail& t, size_t longest, const unsigned char* cls) {
    uint64_t w = 0;
    if (longest <= kWholeInWord) {
        for (size_t i = 2; i < longest; ++i) {
            const unsigned c = ByteAt(e, t, i);
            w = w << 8 | (c ? cls[c] : 0u);
        }
        for (size_t i = 0; i < longest; ++i) w = w << 8 | ByteAt(e, t, i);
        return w;
    }
    for (size_t i = 2; i < 10; ++i) {
        const unsigned c = ByteAt(e, t, i);
        w = w << 8 | (c ? cls[c] : 0u);
    }
    return w;
}

// Orders one bucket, its fields in line order. A few fields are sorted by comparing words
// and lines; more are gathered by word (a small hash table: most words repeat), the distinct
// words sorted and every line moved once, which leaves equal words in line order. In a
// bucket of longer fields a run of equal words, mostly one text repeated, is then finished
// by comparing what the tails hold, and the table's text only for fields longer than that.
class BucketSorter {
public:
    BucketSorter(const BaseTable& t, size_t column, const unsigned char* cls)
        : t_(t), column_(column), cls_(cls) {}

    void Sort(Entry* entries, const Tail* tails, size_t n, size_t longest) {
        words_.resize(n);
        for (size_t i = 0; i < n; ++i) words_[i] = WordOf(entries[i], tails[i], longest, cls_);
        order_.resize(n);
        if (n < kFewLines) {
            for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
            std::sort(order_.begin(), order_.end(), [&](uint32_t x, uint32_t y) {
                return words_[x] != words_[y] ? words_[x] < words_[y]
                                              : entries[x].line < entries[y].line;
            });
        } else {
            Gather(n);
        }
        if (longest > kWholeInWord) {
            for (size_t i = 0; i < n;) {
                size_t j = i + 1;
                while (j < n && words_[order_[j]] == words_[order_[i]]) ++j;
                if (j - i > 1) Finish(entries, tails, i, j);
                i = j;
            }
        }
        copy_.assign(entries, entries + n);
        for (size_t i = 0; i < n; ++i) entries[i] = copy_[order_[i]];
    }

private:
    // order_: the positions in the order of their words, equal words in line order.
    void Gather(size_t n) {
        size_t size = 64;
        while (size < 2 * n) size *= 2;
        const int shift = 64 - std::countr_zero(size);
        table_.assign(size, kNone);
        distinct_.clear();
        ids_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint64_t word = words_[i];
            size_t h = static_cast<size_t>((word * 0x9E3779B97F4A7C15ull) >> shift);
            for (;; h = (h + 1) & (size - 1)) {
                const uint32_t id = table_[h];
                if (id == kNone) {
                    const auto fresh = static_cast<uint32_t>(distinct_.size());
                    table_[h] = ids_[i] = fresh;
                    distinct_.push_back({word, fresh, 0});
                    break;
                }
                if (distinct_[id].word == word) {
                    ids_[i] = id;
                    break;
                }
            }
            ++distinct_[ids_[i]].count;
        }
        std::sort(distinct_.begin(), distinct_.end(),
                  [](const Distinct& x, const Distinct& y) { return x.word < y.word; });
        // Where the lines of each distinct word start, by the word's id.
        at_.resize(distinct_.size());
        uint32_t sum = 0;
        for (const Distinct& d : distinct_) {
            at_[d.id] = sum;
            sum += d.count;
        }
        for (size_t i = 0; i < n; ++i) order_[at_[ids_[i]]++] = static_cast<uint32_t>(i);
    }

    // order_[from, to): positions whose keys agree in their first ten bytes, in line order.
    void Finish(const Entry* entries, const Tail* tails, size_t from, size_t to) {
        const uint32_t* run = order_.data() + from;
        const size_t n = to - from;
        const Entry& e0 = entries[run[0]];
        const Tail& t0 = tails[run[0]];
        bool same = LengthOf(e0) <= kInline;
        for (size_t k = 1; k < n && same; ++k) {
            const Entry& e = entries[run[k]];
            const Tail& t = tails[run[k]];
            same = e.head == e0.head && t.a == t0.a && t.b == t0.b;
        }
        if (same) return;  // one text: already in line order
        std::sort(order_.begin() + static_cast<std::ptrdiff_t>(from),
                  order_.begin() + static_cast<std::ptrdiff_t>(to), [&](uint32_t x, uint32_t y) {
                      return Less(entries[x], tails[x], entries[y], tails[y]);
                  });
    }

    // The index's order for fields whose keys agree in their first ten bytes.
    bool Less(const Entry& x, const Tail& tx, const Entry& y, const Tail& ty) const {
        if (LengthOf(x) <= kInline && LengthOf(y) <= kInline) {
            for (size_t i = 10; i < kInline; ++i) {
                const unsigned a = ByteAt(x, tx, i), b = ByteAt(y, ty, i);
                const unsigned ca = a ? cls_[a] : 0u, cb = b ? cls_[b] : 0u;
                if (ca != cb) return ca < cb;
            }
            // Equal keys: equal lengths; the bytes decide, then the line.
            if (x.head != y.head) return x.head < y.head;
            if (tx.a != ty.a) return tx.a < ty.a;
            if (tx.b != ty.b) return tx.b < ty.b;
            return x.line < y.line;
        }
        const std::string_view a = Text(x.line), b = Text(y.line);
        if (const int c = CompareKeys(a, b, cls_, 10)) return c < 0;
        if (const int c = CompareBytes(a, b)) return c < 0;
        return x.line < y.line;
    }

    std::string_view Text(uint32_t line) const { return t_.Field(line, column_); }

    static constexpr size_t kFewLines = 48;
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    struct Distinct {
        uint64_t word;
        uint32_t id, count;
    };
    const BaseTable& t_;
    size_t column_;
    const unsigned char* cls_;
    std::vector<uint64_t> words_;
    std::vector<uint32_t> order_, table_, ids_, at_;
    std::vector<Distinct> distinct_;
    std::vector<Entry> copy_;
};

// Field(line, column) inline: the build reads every field of the column twice.
std::string_view FieldOf(const BaseTable& t, size_t line, size_t column) {
    std::string_view field;
    t.ForEachField(line, column + 1, [&](size_t j, std::string_view f) {
        if (j == column) field = f;
    });
    return field;
}

// The lines lie far apart in the table's bytes: each line's field is asked for a few lines
// before it is read, so that the reads overlap instead of waiting one by one.
void Prefetch(const BaseTable& t, size_t line, size_t column) {
    constexpr size_t kAhead = 12;
    if (line + kAhead < t.LineCount()) __builtin_prefetch(FieldOf(t, line + kAhead, column).data());
}

// One column's sorted entries; false when stop became true on the way.
bool BuildColumn(const BaseTable& t, size_t column, const unsigned char* cls,
                 std::vector<Entry>& out, const std::function<bool()>& stopped) {
    const size_t lines = t.LineCount();
    auto bytesOf = [](std::string_view f) {
        return reinterpret_cast<const unsigned char*>(f.data());
    };
    // Counting sort by the key's first two bytes, in line order within each bucket, with each
    // bucket's longest field. The table is read in line order, the cheap way through its
    // memory. Only fields that hold text are indexed: empty lines and empty cells, which cost
    // a file a byte or two each, cost the index nothing; an empty text is searched by scan.
    std::vector<uint32_t> start(kBuckets + 1, 0);
    std::vector<uint8_t> longest(kBuckets, 0);
    for (size_t line = 0; line < lines; ++line) {
        if ((line & 0xFFFF) == 0 && stopped()) return false;
        Prefetch(t, line, column);
        const std::string_view f = FieldOf(t, line, column);
        if (f.empty()) continue;
        const uint32_t b = KeyBucket(bytesOf(f), f.size(), cls);
        ++start[b + 1];
        longest[b] = std::max(longest[b], static_cast<uint8_t>(std::min<size_t>(f.size(), 255)));
    }
    for (size_t b = 1; b <= kBuckets; ++b) start[b] += start[b - 1];
    const size_t filled = start[kBuckets];
    out.resize(filled);
    std::vector<Tail> tails(filled);
    {
        std::vector<uint32_t> at(start.begin(), start.end() - 1);
        for (size_t line = 0; line < lines; ++line) {
            if ((line & 0xFFFF) == 0 && stopped()) return false;
            Prefetch(t, line, column);
            const std::string_view f = FieldOf(t, line, column);
            if (f.empty()) continue;
            const unsigned char* p = bytesOf(f);
            const uint32_t i = at[KeyBucket(p, f.size(), cls)]++;
            out[i] = EntryOf(p, f.size(), line);
            tails[i] = TailOf(p, f.size());
        }
    }
    BucketSorter sorter(t, column, cls);
    for (size_t b = 0; b < kBuckets; ++b) {
        const size_t n = start[b + 1] - start[b];
        if (n < 2) continue;
        if (stopped()) return false;
        sorter.Sort(out.data() + start[b], tails.data() + start[b], n, longest[b]);
    }
    return true;
}

}  // namespace

std::unique_ptr<BaseIndex> BaseIndex::Build(std::shared_ptr<const BaseTable> table,
                                            const std::atomic<bool>* stop) {
    const std::function<bool()> stopped = [stop] {
        return stop && stop->load(std::memory_order_relaxed);
    };
    auto index = std::unique_ptr<BaseIndex>(new BaseIndex);
    index->table_ = std::move(table);
    const BaseTable& t = *index->table_;
    const unsigned char* cls = LookAlikeClasses(t.Encoding());
    for (int column = 0; column < kIndexedColumns; ++column)
        if (!BuildColumn(t, static_cast<size_t>(column), cls, index->sorted_[column], stopped))
            return nullptr;
    return index;
}

std::string_view BaseIndex::Text(int column, const Entry& e, char (&small)[3]) const {
    const uint32_t length = e.head & 0xFF;
    if (length > 3) return table_->Field(e.line, static_cast<size_t>(column));
    for (uint32_t k = 0; k < length; ++k) small[k] = static_cast<char>(e.head >> (24 - 8 * k));
    return {small, length};
}

BaseIndex::Range BaseIndex::KeyRange(int column, std::string_view text) const {
    const unsigned char* cls = LookAlikeClasses(table_->Encoding());
    // <0: the entry's key sorts before the text's key.
    char small[3];
    auto compare = [&](const Entry& e) {
        return CompareKeys(Text(column, e, small), text, cls, 0);
    };
    const std::vector<Entry>& v = sorted_[column];
    const auto lo =
        std::partition_point(v.begin(), v.end(), [&](const Entry& e) { return compare(e) < 0; });
    const auto hi =
        std::partition_point(lo, v.end(), [&](const Entry& e) { return compare(e) == 0; });
    return {static_cast<size_t>(lo - v.begin()), static_cast<size_t>(hi - v.begin())};
}

BaseIndex::Range BaseIndex::BytesRange(int column, Range keys, std::string_view text) const {
    char small[3];
    auto compare = [&](const Entry& e) { return CompareBytes(Text(column, e, small), text); };
    const std::vector<Entry>& v = sorted_[column];
    const auto first = v.begin() + static_cast<std::ptrdiff_t>(keys.begin);
    const auto last = v.begin() + static_cast<std::ptrdiff_t>(keys.end);
    const auto lo =
        std::partition_point(first, last, [&](const Entry& e) { return compare(e) < 0; });
    const auto hi = std::partition_point(lo, last, [&](const Entry& e) { return compare(e) == 0; });
    return {static_cast<size_t>(lo - v.begin()), static_cast<size_t>(hi - v.begin())};
}

long long BaseIndex::FirstLine(int column, std::string_view text) const {
    if (column < 0 || column >= kIndexedColumns || text.empty())
        return table_->FindLine(static_cast<size_t>(std::max(column, 0)), text,
                                table_->LineCount());
    const Range exact = BytesRange(column, KeyRange(column, text), text);
    return exact.begin < exact.end ? static_cast<long long>(sorted_[column][exact.begin].line) : -1;
}

void BaseIndex::Find(int column, std::string_view text, bool similar,
                     std::vector<LineMatch>& out) const {
    if (column < 0 || column >= kIndexedColumns || text.empty()) {
        ScanMatches(*table_, column, text, similar, out);
        return;
    }
    const std::vector<Entry>& v = sorted_[column];
    const Range keys = KeyRange(column, text);
    const Range exact = BytesRange(column, keys, text);
    for (size_t i = exact.begin; i < exact.end; ++i) out.push_back({v[i].line, MatchKind::Exact});
    if (!similar) return;
    const size_t from = out.size();
    const BaseEncoding enc = table_->Encoding();
    char small[3];
    auto consider = [&](const Entry& e) {
        if (SimilarText(Text(column, e, small), text, enc))
            out.push_back({e.line, MatchKind::Similar});
    };
    // The run of equal keys around the run of equal bytes.
    for (size_t i = keys.begin; i < exact.begin; ++i) consider(v[i]);
    for (size_t i = exact.end; i < keys.end; ++i) consider(v[i]);
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
              [](const LineMatch& a, const LineMatch& b) { return a.line < b.line; });
}

void ScanMatches(const BaseTable& table, int column, std::string_view text, bool similar,
                 std::vector<LineMatch>& out) {
    if (column < 0) return;
    const size_t col = static_cast<size_t>(column);
    const BaseEncoding enc = table.Encoding();
    const size_t lines = table.LineCount();
    std::vector<LineMatch> alike;
    for (size_t line = 0; line < lines; ++line) {
        const std::string_view f = table.Field(line, col);
        if (f.size() != text.size()) continue;
        if (f == text) out.push_back({static_cast<uint32_t>(line), MatchKind::Exact});
        else if (similar && SimilarText(f, text, enc))
            alike.push_back({static_cast<uint32_t>(line), MatchKind::Similar});
    }
    out.insert(out.end(), alike.begin(), alike.end());
}

IndexedBase::IndexedBase(std::shared_ptr<const BaseTable> table) : table_(std::move(table)) {
    builder_ = std::thread([this] {
        LowerThreadPriority();  // searches scan until it is ready; the window comes first
        std::unique_ptr<BaseIndex> index;
        try {
            index = BaseIndex::Build(table_, &stop_);
        } catch (const std::bad_alloc&) {
            // No memory for the index: searches go on scanning, the program goes on.
        }
        const std::lock_guard lock(mutex_);
        index_ = std::move(index);
        ready_.store(index_.get(), std::memory_order_release);
        finished_ = true;
        done_.notify_all();
    });
}

IndexedBase::IndexedBase(std::shared_ptr<const BaseTable> table, NoIndexTag)
    : table_(std::move(table)), finished_(true) {}

IndexedBase::~IndexedBase() {
    stop_.store(true);
    if (builder_.joinable()) builder_.join();
}

const BaseIndex* IndexedBase::Index() const { return ready_.load(std::memory_order_acquire); }

const BaseIndex* IndexedBase::WaitIndex() const {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
    return index_.get();
}

long long IndexedBase::FirstLine(int column, std::string_view text) const {
    if (const BaseIndex* index = Index()) return index->FirstLine(column, text);
    return table_->FindLine(static_cast<size_t>(std::max(column, 0)), text, table_->LineCount());
}

void IndexedBase::Find(int column, std::string_view text, bool similar,
                       std::vector<LineMatch>& out) const {
    if (const BaseIndex* index = Index()) index->Find(column, text, similar, out);
    else ScanMatches(*table_, column, text, similar, out);
}

const CodeTable& IndexedBase::Codes(int column) const {
    const size_t c = column == 1 ? 1 : 0;
    std::call_once(codesMade_[c],
                   [&] { codes_[c] = std::make_unique<CodeTable>(CodeTable::Build(*table_, c)); });
    return *codes_[c];
}

}  // namespace kx
