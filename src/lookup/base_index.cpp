#include "lookup/base_index.h"

#include "lookup/look_alike.h"
#include "platform/sync.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <system_error>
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
// fifteen): most fields are whole in them, so that sorting rarely reads the table again.
constexpr size_t kInline = 18;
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

// A field's bytes 3 to 10 and 11 to 17, zero-padded, the first highest (b's lowest byte is 0).
struct Tail {
    uint64_t a, b;
};

Tail TailOf(const unsigned char* p, size_t n) {
    Tail t{0, 0};
    if (n <= 3) return t;
    const size_t m = std::min(n, kInline);
    size_t i = 3;
    for (; i < std::min<size_t>(m, 11); ++i) t.a = t.a << 8 | p[i];
    t.a <<= 8 * (11 - i);  // i > 3: one byte at least
    if (m <= 11) return t;
    for (i = 11; i < m; ++i) t.b = t.b << 8 | p[i];
    t.b <<= 8 * (19 - i);  // 19 - i < 8: one byte at least
    return t;
}

// What a field sorts by first within its bucket (fields whose keys share their first two
// bytes), the first byte highest. Where the bucket's longest field has `longest` bytes:
//   at most kWholeInWord: the key's bytes 2 to longest - 1, then the field's bytes 0 to
//     longest - 1, zero-padded: the whole order of key and bytes in one number;
//   longer: the key's bytes 2 to 17, zero-padded; equal words are finished by comparing.
struct Word {
    uint64_t hi, lo;
    bool operator==(const Word&) const = default;
    bool operator<(const Word& o) const { return hi != o.hi ? hi < o.hi : lo < o.lo; }
};

// Eight bytes, each through the key's table.
uint64_t KeyBytes(uint64_t bytes, const unsigned char* key) {
    uint64_t k = 0;
    for (int shift = 56; shift >= 0; shift -= 8) k = k << 8 | key[(bytes >> shift) & 0xFF];
    return k;
}

// key: the look-alike classes with 0 for the zero that pads a field.
Word WordOf(const Entry& e, const Tail& t, size_t longest, const unsigned char* key) {
    const uint64_t b2 = (e.head >> 8) & 0xFF;
    if (longest <= kWholeInWord) {
        // The key's bytes 2 to 4 above the field's bytes 0 to 4: bytes past the longest
        // field are zero in every word of the bucket.
        const uint64_t bytes = uint64_t{e.head >> 8} << 16 | t.a >> 48;
        const uint64_t b3 = t.a >> 56, b4 = (t.a >> 48) & 0xFF;
        return {uint64_t{key[b2]} << 56 | uint64_t{key[b3]} << 48 | uint64_t{key[b4]} << 40 | bytes,
                0};
    }
    return {KeyBytes(b2 << 56 | t.a >> 8, key), KeyBytes(t.a << 56 | t.b >> 8, key)};
}

// Sorts v by less in merges of sorted halves (buffer: room for them): std::merge never reads
// or writes past its ranges, whatever less answers, so comparisons that disagree with each
// other give a wrong order, never a fault. Stable.
template <class T, class Less>
void MergeSort(std::vector<T>& v, std::vector<T>& buffer, Less less) {
    const size_t n = v.size();
    buffer.resize(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::merge(v.begin() + static_cast<std::ptrdiff_t>(lo),
                       v.begin() + static_cast<std::ptrdiff_t>(mid),
                       v.begin() + static_cast<std::ptrdiff_t>(mid),
                       v.begin() + static_cast<std::ptrdiff_t>(hi),
                       buffer.begin() + static_cast<std::ptrdiff_t>(lo), less);
        }
        v.swap(buffer);
    }
}

// Orders one bucket, its fields in line order. A few fields are sorted by comparing words
// and lines; more are gathered by word (a small hash table: most words repeat), the distinct
// words sorted and every line moved once, which leaves equal words in line order. In a
// bucket of longer fields a run of equal words, mostly one text repeated, is then finished
// by comparing what the tails hold, and the table's text only for fields longer than that.
class BucketSorter {
public:
    BucketSorter(const BaseTable& t, size_t column, const unsigned char* cls)
        : t_(t), column_(column), cls_(cls) {
        std::copy(cls, cls + 256, key_.begin());
        key_[0] = 0;
    }

    void Sort(Entry* entries, const Tail* tails, size_t n, size_t longest) {
        order_.resize(n);
        runs_.clear();
        if (n < kFewLines) {
            words_.resize(n);
            for (size_t i = 0; i < n; ++i)
                words_[i] = WordOf(entries[i], tails[i], longest, key_.data());
            for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
            std::sort(order_.begin(), order_.end(), [&](uint32_t x, uint32_t y) {
                return words_[x] != words_[y] ? words_[x] < words_[y]
                                              : entries[x].line < entries[y].line;
            });
            for (size_t i = 0; i < n;) {
                size_t j = i + 1;
                while (j < n && words_[order_[j]] == words_[order_[i]]) ++j;
                if (j - i > 1)
                    runs_.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j)});
                i = j;
            }
        } else {
            Gather(entries, tails, n, longest);
        }
        if (longest > kWholeInWord)
            for (const Run& r : runs_) Finish(entries, tails, r.from, r.to);
        copy_.assign(entries, entries + n);
        for (size_t i = 0; i < n; ++i) entries[i] = copy_[order_[i]];
    }

private:
    // order_: the positions in the order of their words, equal words in line order.
    void Gather(const Entry* entries, const Tail* tails, size_t n, size_t longest) {
        size_t size = 64;
        while (size < 2 * n) size *= 2;
        const int shift = 64 - std::countr_zero(size);
        table_.assign(size, kNone);
        distinct_.clear();
        ids_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Word word = WordOf(entries[i], tails[i], longest, key_.data());
            size_t h = static_cast<size_t>(
                ((word.hi * 0x9E3779B97F4A7C15ull) ^ (word.lo * 0xC2B2AE3D27D4EB4Full)) >> shift);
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
            if (d.count > 1) runs_.push_back({sum, sum + d.count});
            sum += d.count;
        }
        for (size_t i = 0; i < n; ++i) order_[at_[ids_[i]]++] = static_cast<uint32_t>(i);
    }

    // order_[from, to): positions whose keys agree in their first kInline bytes, in line
    // order.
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
        // Less reads the table's text, which another program rewriting a mapped base may
        // change while the sort runs: merged, never sorted by std::sort, which relies on its
        // comparisons agreeing with each other and may leave its range when they do not.
        run_.assign(order_.begin() + static_cast<std::ptrdiff_t>(from),
                    order_.begin() + static_cast<std::ptrdiff_t>(to));
        MergeSort(run_, merged_, [&](uint32_t x, uint32_t y) {
            return Less(entries[x], tails[x], entries[y], tails[y]);
        });
        std::copy(run_.begin(), run_.end(), order_.begin() + static_cast<std::ptrdiff_t>(from));
    }

    // The index's order for fields whose keys agree in their first kInline bytes.
    bool Less(const Entry& x, const Tail& tx, const Entry& y, const Tail& ty) const {
        if (LengthOf(x) <= kInline && LengthOf(y) <= kInline) {
            // Equal keys, so equal lengths: the bytes decide, then the line.
            if (x.head != y.head) return x.head < y.head;
            if (tx.a != ty.a) return tx.a < ty.a;
            if (tx.b != ty.b) return tx.b < ty.b;
            return x.line < y.line;
        }
        const std::string_view a = Text(x.line), b = Text(y.line);
        if (const int c = CompareKeys(a, b, cls_, kInline)) return c < 0;
        if (const int c = CompareBytes(a, b)) return c < 0;
        return x.line < y.line;
    }

    std::string_view Text(uint32_t line) const { return t_.Field(line, column_); }

    static constexpr size_t kFewLines = 48;
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    struct Run {
        uint32_t from, to;  // in order_
    };
    struct Distinct {
        Word word;
        uint32_t id, count;
    };
    const BaseTable& t_;
    size_t column_;
    const unsigned char* cls_;
    std::vector<Word> words_;
    std::vector<uint32_t> order_, table_, ids_, at_, run_, merged_;
    std::vector<Distinct> distinct_;
    std::vector<Run> runs_;
    std::array<unsigned char, 256> key_;
    std::vector<Entry> copy_;
};

const unsigned char* BytesOf(std::string_view f) {
    return reinterpret_cast<const unsigned char*>(f.data());
}

// The build's work is shared by `parts` threads: the lines in as many ranges for the walks
// through the table, the buckets taken one by one for the sorting.
struct Range {
    size_t from, to;
};
Range LinesOf(size_t lines, size_t part, size_t parts) {
    return {lines * part / parts, lines * (part + 1) / parts};
}

// Runs work(part) for every part, part 0 on this thread and the others on threads of their
// own (on this one too when the system has no thread to give); false when a part returned
// false (a stop). A part's exception is raised here once every part is done.
bool InParts(size_t parts, const std::function<bool(size_t)>& work) {
    std::vector<std::thread> others;
    std::vector<size_t> here{0};
    std::vector<std::exception_ptr> failures(parts);
    std::vector<char> done(parts, 0);
    auto run = [&](size_t part) {
        try {
            done[part] = work(part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    for (size_t part = 1; part < parts; ++part) {
        try {
            others.emplace_back([&run, part] {
                LowerThreadPriority();  // as the builder's own thread
                run(part);
            });
        } catch (const std::system_error&) {
            here.push_back(part);
        }
    }
    for (const size_t part : here) run(part);
    for (std::thread& other : others) other.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return std::all_of(done.begin(), done.end(), [](char d) { return d != 0; });
}

// The table is read in line order, the cheap way through its memory, in blocks of lines
// so that a stop is seen soon.
constexpr size_t kBlock = 65536;

template <size_t Fields, class F>
bool WalkLines(const BaseTable& t, Range lines, const std::function<bool()>& stopped, F&& f) {
    for (size_t from = lines.from; from < lines.to; from += kBlock) {
        if (stopped()) return false;
        t.ForEachLineFields<Fields>(from, std::min(lines.to, from + kBlock), f);
    }
    return true;
}

// The fields of a range of lines per bucket (the key's first two bytes) of each indexed
// column, and the longest of them (at most 255): the counting sort's first half, every
// column in one walk. Only fields that hold text are indexed: empty lines and empty cells,
// which cost a file a byte or two each, cost the index nothing; an empty text is searched by
// scan.
struct Counts {
    std::vector<uint32_t> fields[kIndexedColumns];
    std::vector<uint8_t> longest[kIndexedColumns];
    Counts() {
        for (auto& f : fields) f.assign(kBuckets, 0);
        for (auto& l : longest) l.assign(kBuckets, 0);
    }
};

bool CountFields(const BaseTable& t, const unsigned char* cls, Range lines, Counts& counts,
                 const std::function<bool()>& stopped) {
    return WalkLines<kIndexedColumns>(t, lines, stopped, [&](size_t, const auto& texts) {
        for (size_t c = 0; c < kIndexedColumns; ++c) {
            const std::string_view f = texts[c];
            if (f.empty()) continue;
            const uint32_t b = KeyBucket(BytesOf(f), f.size(), cls);
            ++counts.fields[c][b];
            uint8_t& longest = counts.longest[c][b];
            longest = std::max(longest, static_cast<uint8_t>(std::min<size_t>(f.size(), 255)));
        }
    });
}

// One column's order as the counts of the parts make it: where each bucket starts (one more
// at the end), where each part's fields of it go, and its longest field.
struct Plan {
    std::vector<uint32_t> start;
    std::vector<std::vector<uint32_t>> partAt;
    std::vector<uint8_t> longest;
    Plan(const std::vector<Counts>& counts, size_t column)
        : start(kBuckets + 1, 0), partAt(counts.size()), longest(kBuckets, 0) {
        for (std::vector<uint32_t>& at : partAt) at.resize(kBuckets);
        uint32_t sum = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            start[b] = sum;
            for (size_t p = 0; p < counts.size(); ++p) {
                partAt[p][b] = sum;
                sum += counts[p].fields[column][b];
                longest[b] = std::max(longest[b], counts[p].longest[column][b]);
            }
        }
        start[kBuckets] = sum;
    }
};

// One column's sorted entries: every field moved to its bucket in line order (the counting
// sort's second half), then each bucket sorted. False when stop became true on the way.
// tails: room for the column's fields, every one written before it is read.
template <size_t Column>
bool SortColumn(const BaseTable& t, const unsigned char* cls, Plan& plan, size_t parts, Tail* tails,
                std::vector<Entry>& out, const std::function<bool()>& stopped) {
    out.resize(plan.start[kBuckets]);
    const bool filled = InParts(parts, [&](size_t part) {
        std::vector<uint32_t>& at = plan.partAt[part];
        return WalkLines<Column + 1>(t, LinesOf(t.LineCount(), part, parts), stopped,
                                     [&](size_t line, const auto& texts) {
                                         const std::string_view f = texts[Column];
                                         if (f.empty()) return;
                                         const unsigned char* p = BytesOf(f);
                                         const uint32_t i = at[KeyBucket(p, f.size(), cls)]++;
                                         out[i] = EntryOf(p, f.size(), line);
                                         tails[i] = TailOf(p, f.size());
                                     });
    });
    if (!filled) return false;
    std::atomic<size_t> next{0};
    return InParts(parts, [&](size_t) {
        BucketSorter sorter(t, Column, cls);
        for (size_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < kBuckets;) {
            const size_t from = plan.start[b], n = plan.start[b + 1] - from;
            if (n < 2) continue;
            if (stopped()) return false;
            sorter.Sort(out.data() + from, tails + from, n, plan.longest[b]);
        }
        return true;
    });
}

}  // namespace

std::unique_ptr<BaseIndex> BaseIndex::Build(std::shared_ptr<const BaseTable> table,
                                            const std::atomic<bool>* stop, size_t threads) {
    const std::function<bool()> stopped = [stop] {
        return stop && stop->load(std::memory_order_relaxed);
    };
    auto index = std::unique_ptr<BaseIndex>(new BaseIndex);
    index->table_ = std::move(table);
    const BaseTable& t = *index->table_;
    const unsigned char* cls = LookAlikeClasses(t.Encoding());
    // A thread costs more than a few thousand lines take.
    constexpr size_t kLinesPerPart = 16384;
    const size_t parts =
        std::clamp<size_t>(t.LineCount() / kLinesPerPart, 1, std::max<size_t>(threads, 1));
    std::vector<Counts> counts(parts);
    if (!InParts(parts, [&](size_t part) {
            return CountFields(t, cls, LinesOf(t.LineCount(), part, parts), counts[part], stopped);
        }))
        return nullptr;
    static_assert(kIndexedColumns == 2);
    Plan plans[kIndexedColumns] = {Plan(counts, 0), Plan(counts, 1)};
    counts.clear();
    // One tail buffer for both columns, not zero-filled: fresh memory costs a page fault per
    // page, and every tail is written before it is read.
    const auto tails = std::make_unique_for_overwrite<Tail[]>(
        std::max(plans[0].start[kBuckets], plans[1].start[kBuckets]));
    if (!SortColumn<0>(t, cls, plans[0], parts, tails.get(), index->sorted_[0], stopped) ||
        !SortColumn<1>(t, cls, plans[1], parts, tails.get(), index->sorted_[1], stopped))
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
            // One thread: a second one's sorting memory, alive at the same time, raised the
            // load's peak past five times the file when the two ran together, for a gain
            // of a few milliseconds a million rows.
            index = BaseIndex::Build(table_, &stop_, 1);
        } catch (const std::bad_alloc&) {
            // No memory for the index: searches go on scanning, the program goes on.
        }
#if defined(__GLIBC__)
        // The build's sorting memory, freed by now, partly in the heaps of its threads,
        // which the C library keeps unless told: given back, the program idles smaller.
        ::malloc_trim(0);
#endif
        {
            const std::lock_guard lock(mutex_);
            index_ = std::move(index);
            ready_.store(index_.get(), std::memory_order_release);
            finished_ = true;
            done_.notify_all();
        }
        // Then, with searches already on the index, a mapped base's bytes copied into the
        // program's memory: a later rewrite of the file in place no longer reaches the table.
        // Copying them before the window showed would have cost its start (fresh memory is
        // dear on a virtual machine that hands it back to its host).
        try {
            table_->MakePrivate(&stop_);
        } catch (const std::bad_alloc&) {
            // no memory for the copy: the table goes on reading the file's pages
        }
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
