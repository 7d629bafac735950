// The index of a base: for the code and the type column, every line whose field is not
// empty (an empty text is searched by a scan, so empty lines cost the index nothing),
// sorted by the field's look-alike key, then by its bytes, then by line. One sorted array of small
// entries per column serves the window's search (the first line whose field equals the text: the
// first of its run of equal bytes) and the matches (the run of equal bytes, and around it the run
// of equal keys, which holds every similar field). Built once per loaded table, in the
// background: a counting sort on the keys' first two bytes, then within each bucket the
// lines gathered by a number made of the next key bytes (and, for short fields, the bytes
// themselves), only the distinct numbers sorted; the table's text is read again only for
// fields longer than the build keeps beside each line.
#pragma once
#include "base/base_file.h"
#include "lookup/code_table.h"
#include "lookup/match_kind.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace kx {

struct LineMatch {
    uint32_t line;
    MatchKind kind;
    bool operator==(const LineMatch&) const = default;
};

// The columns the index covers: 0 (marking code) and 1 (part type).
constexpr int kIndexedColumns = 2;

class BaseIndex {
public:
    // Null when stop became true on the way (the build gives up between its steps). Up to
    // `threads` threads share the work (a large table's; a small one is built on one).
    static std::unique_ptr<BaseIndex> Build(std::shared_ptr<const BaseTable> table,
                                            const std::atomic<bool>* stop = nullptr,
                                            size_t threads = 1);

    // The first line whose field equals text byte for byte (a missing field is empty); -1.
    long long FirstLine(int column, std::string_view text) const;
    // Appends the lines whose field equals text, in line order, and then, when similar is
    // set, the lines whose field is similar but not equal, in line order.
    void Find(int column, std::string_view text, bool similar, std::vector<LineMatch>& out) const;

    // A line and what most codes are whole in: the field's first three bytes (the first
    // highest) above its length (at most 255). Longer fields are read from the table.
    struct Entry {
        uint32_t line;
        uint32_t head;
    };

private:
    struct Range {
        size_t begin, end;
    };
    Range KeyRange(int column, std::string_view key) const;
    Range BytesRange(int column, Range keys, std::string_view text) const;
    std::string_view Text(int column, const Entry& e, char (&small)[3]) const;

    std::shared_ptr<const BaseTable> table_;
    std::vector<Entry> sorted_[kIndexedColumns];
};

// The same answers without an index: one pass over the lines. What a search does before
// the index is ready, and for a single search (the command line) where building one does
// not pay.
void ScanMatches(const BaseTable& table, int column, std::string_view text, bool similar,
                 std::vector<LineMatch>& out);

// A loaded table with its index built by a thread of its own; destroying it stops the build.
class IndexedBase {
public:
    explicit IndexedBase(std::shared_ptr<const BaseTable> table);
    // Without an index: every search scans (a single search, where building one does not pay).
    enum NoIndexTag { NoIndex };
    IndexedBase(std::shared_ptr<const BaseTable> table, NoIndexTag);
    ~IndexedBase();
    IndexedBase(const IndexedBase&) = delete;
    IndexedBase& operator=(const IndexedBase&) = delete;

    const std::shared_ptr<const BaseTable>& TablePtr() const { return table_; }
    const BaseTable& Table() const { return *table_; }
    const BaseIndex* Index() const;  // null until built
    // Null for a base made without an index, and when there was no memory for one.
    const BaseIndex* WaitIndex() const;

    // By the index once it is ready, by a scan before.
    long long FirstLine(int column, std::string_view text) const;
    void Find(int column, std::string_view text, bool similar, std::vector<LineMatch>& out) const;

    // The distinct texts of column 0 or 1 for the tolerant matches: made on first use and
    // kept (a matches window or a command line asks; the main window never pays for them).
    const CodeTable& Codes(int column) const;

private:
    std::shared_ptr<const BaseTable> table_;
    std::unique_ptr<BaseIndex> index_;
    std::atomic<const BaseIndex*> ready_{nullptr};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable done_;
    mutable std::once_flag codesMade_[kIndexedColumns];
    mutable std::unique_ptr<CodeTable> codes_[kIndexedColumns];
    bool finished_ = false;
    std::thread builder_;
};

}  // namespace kx
