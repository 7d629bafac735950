// The look-alike relation and the base index: the index against a plain scan on bases with
// the repetition and the characters that make sorting and look-alike runs go wrong.
#include "child_process.h"
#include "lookup/base_index.h"
#include "lookup/look_alike.h"
#include "lookup/lookup.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "process_memory.h"
#include "recording.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kx {
namespace {

TEST(LookAlike, SimilarCodes) {
    struct Case {
        std::string a, b;
        bool similar;
    };
    const Case cases[] = {
        {"2F", "ZF", true},
        {"2F", "zf", true},  // case ignored, then the 2/Z group
        {"1A", "IA", true},
        {"1A", "lA", true},
        {"1A", "LA", true},
        {"0O", "OD", true},
        {"Q0", "0Q", true},
        {"5S", "S5", true},
        {"6G", "bg", true},
        {"8B", "B8", true},
        {"9g", "qq", true},
        {"UV", "VU", true},
        {"8", "b", true},  // b is B, which looks like 8
        {"6", "b", true},
        {"8", "6", false},  // ... but 8 and 6 do not
        {"9", "G", false},
        {"0", "8", false},
        {"2F", "2F ", false},  // lengths differ
        {"2F", "2E", false},
        {"", "", true},
        // Cyrillic capitals drawn like Latin ones (1251 bytes), and Cyrillic case.
        {test::Cp("А1"), "A1", true},
        {test::Cp("В"), "8", true},
        {test::Cp("ж"), test::Cp("Ж"), true},
        {test::Cp("Ж"), "X", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SimilarText(c.a, c.b), c.similar) << "'" << c.a << "' ~ '" << c.b << "'";
        EXPECT_EQ(SimilarText(c.b, c.a), c.similar) << "'" << c.b << "' ~ '" << c.a << "'";
        if (c.similar) {
            EXPECT_EQ(LookAlikeKey(c.a), LookAlikeKey(c.b)) << c.a << " / " << c.b;
        }
    }
    // In a UTF-8 base only ASCII takes part: the 1251 case table must not fold the bytes of
    // multi-byte sequences (D0 is Cyrillic Er in 1251, F0 its lower case).
    EXPECT_TRUE(SimilarText("zf", "2F", BaseEncoding::Utf8));
    EXPECT_FALSE(SimilarText("\xD0\xA0", "\xF0\xA0", BaseEncoding::Utf8));
    EXPECT_TRUE(SimilarText("\xD0\xA0", "\xF0\xA0", BaseEncoding::Cp1251));
}

TEST(LookAlike, EveryAlikePairSharesAClass) {
    for (BaseEncoding enc : {BaseEncoding::Cp1251, BaseEncoding::Utf8})
        for (int a = 1; a < 256; ++a)
            for (int b = 1; b < 256; ++b)
                if (CharsLookAlike(static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                   enc)) {
                    ASSERT_EQ(LookAlikeClasses(enc)[a], LookAlikeClasses(enc)[b]) << a << " " << b;
                }
}

std::shared_ptr<const BaseTable> Table(const std::string& bytes) {
    return std::make_shared<const BaseTable>(BaseTable::Parse(bytes));
}

std::vector<LineMatch> ByIndex(const BaseIndex& index, int column, const std::string& text,
                               bool similar) {
    std::vector<LineMatch> out;
    index.Find(column, text, similar, out);
    return out;
}

std::vector<LineMatch> ByScan(const BaseTable& table, int column, const std::string& text,
                              bool similar) {
    std::vector<LineMatch> out;
    ScanMatches(table, column, text, similar, out);
    return out;
}

TEST(BaseIndex, ExactThenSimilarInLineOrder) {
    const auto table = Table(
        "Code;Type\r\n"
        "2F;BC850B\r\n"     // 1
        "ZF;X1\r\n"         // 2
        "2F;MMBT2907A\r\n"  // 3
        "2f;X2\r\n"         // 4
        "2E;X3\r\n"         // 5
        "zF\r\n"            // 6: no type
        ";X5\r\n"           // 7: empty code
        "2F\r\n");          // 8
    const auto index = BaseIndex::Build(table);
    using K = MatchKind;
    EXPECT_EQ(ByIndex(*index, 0, "2F", true), (std::vector<LineMatch>{{1, K::Exact},
                                                                      {3, K::Exact},
                                                                      {8, K::Exact},
                                                                      {2, K::Similar},
                                                                      {4, K::Similar},
                                                                      {6, K::Similar}}));
    EXPECT_EQ(ByIndex(*index, 0, "ZF", false), (std::vector<LineMatch>{{2, K::Exact}}));
    EXPECT_EQ(index->FirstLine(0, "2F"), 1);
    EXPECT_EQ(index->FirstLine(0, "2f"), 4);
    EXPECT_EQ(index->FirstLine(0, "2G"), -1);
    EXPECT_EQ(index->FirstLine(0, ""), 7);
    EXPECT_EQ(index->FirstLine(1, ""), 6);  // a missing field counts as empty
    EXPECT_EQ(index->FirstLine(1, "Type"), 0);
    EXPECT_EQ(index->FirstLine(2, ""), 0);  // not indexed: scanned
    // No field holds a NUL, so a text with one matches nothing (not the empty fields).
    EXPECT_EQ(index->FirstLine(0, std::string(1, '\0')), -1);
    EXPECT_EQ(ByIndex(*index, 0, std::string("2F\0", 3), true), std::vector<LineMatch>{});
}

// Codes of every length around what the index and its build keep inline (3, 5, 8 and 19
// bytes), drawn from an alphabet dense in look-alikes so that runs of equal keys are long;
// types mostly longer. With a short `longestCode` every code is at most that long, so that
// whole buckets of codes sort by one number.
std::string RandomBase(unsigned seed, int rows, size_t longestCode = 11) {
    std::mt19937 rng(seed);
    const std::string alphabet = "0ODQo1IlL2Zz5Ss6Gb8B9gqUVAa\xC0\xC2\xE0";
    auto text = [&](size_t maxLength) {
        std::string s;
        for (size_t n = rng() % (maxLength + 1); s.size() < n;)
            s += alphabet[rng() % alphabet.size()];
        return s;
    };
    // Some types share a long start, so that keys agree past the first ten bytes and the
    // order is decided near or beyond the nineteenth.
    const std::string stems[] = {"", "BC847B0O", "MIC5205-3.3BM5", "XC6206P332MR-G0O1"};
    std::string out = "Code;Type;Maker\r\n";
    for (int i = 0; i < rows; ++i) {
        out += text(std::min<size_t>(rng() % 4 ? 3 : 11, longestCode));
        if (rng() % 9)
            out += ";" + stems[rng() % std::size(stems)] + text(rng() % 3 ? 12 : 4) + ";M";
        out += "\r\n";
    }
    return out;
}

TEST(BaseIndex, AgreesWithAScan) {
    // The small bases sort most of their keys by comparing; the large ones fill their buckets
    // (fields alike in their first two key bytes) enough to gather equal words, one with
    // codes of at most five bytes.
    struct Case {
        unsigned seed;
        int rows;
        size_t longestCode;
    };
    for (const Case& c :
         {Case{1, 3000, 11}, {2, 3000, 11}, {3, 3000, 5}, {4, 60000, 11}, {5, 60000, 5}}) {
        const auto table = Table(RandomBase(c.seed, c.rows, c.longestCode));
        // Built on one thread and, for the large bases, on three sharing the work.
        for (const size_t threads : {1, 3}) {
            const auto index = BaseIndex::Build(table, nullptr, threads);
            std::mt19937 rng(c.seed * 7);
            for (int q = 0; q < 400; ++q) {
                const int column = static_cast<int>(rng() % 2);
                // Half the queries are fields of the base, half that text with one look-alike.
                std::string text(
                    table->Field(rng() % table->LineCount(), static_cast<size_t>(column)));
                if (q % 2 && !text.empty()) text[rng() % text.size()] = "0OQ1lI8B6b"[rng() % 10];
                for (bool similar : {false, true})
                    ASSERT_EQ(ByIndex(*index, column, text, similar),
                              ByScan(*table, column, text, similar))
                        << "seed " << c.seed << " threads " << threads << " column " << column
                        << " '" << text << "'";
                const long long first =
                    table->FindLine(static_cast<size_t>(column), text, table->LineCount());
                ASSERT_EQ(index->FirstLine(column, text), first) << "'" << text << "'";
            }
        }
    }
}

TEST(BaseIndex, BuildStopsWhenAsked) {
    const std::atomic<bool> stop{true};
    EXPECT_EQ(BaseIndex::Build(Table("a;b\r\n"), &stop), nullptr);
}

// A mapped base rewritten in place while its index is built: the long texts the sort
// compares change under it, so its comparisons disagree with each other. The build must
// stay within its bounds (a wrong order for a file that changed is no fault, a crash is).
TEST(IndexedBase, ABaseRewrittenInPlaceDuringTheBuildNeverBreaksIt) {
    test::TempDir dir;
    SetDataFolder(dir.path());
    // Types sharing their first 18 bytes, so that their order is decided by the table's text.
    std::string one = "Code;Type\r\n", two = one;
    std::mt19937 random(7);
    for (int i = 0; i < 60000; ++i) {
        const std::string tail = std::to_string(random() % 1000000 + 1000000);
        one += "C" + std::to_string(i % 50) + ";TYPE-PREFIX-SHARED-" + tail + "\r\n";
        std::string other = tail;
        std::reverse(other.begin(), other.end());
        two += "C" + std::to_string(i % 50) + ";TYPE-PREFIX-SHARED-" + other + "\r\n";
    }
    ASSERT_EQ(one.size(), two.size());
    dir.Write("Base.csv", one);
    const std::string native = dir.path() + "/Base.csv";
    // The writer rewrites the file only while an index is being built: a load of a file
    // that never holds still is refused.
    std::atomic<bool> done{false}, building{false};
    std::thread writer([&] {
        for (unsigned i = 0; !done.load(); ++i) {
            if (!building.load()) {
                std::this_thread::yield();
                continue;
            }
            const int fd = ::open(native.c_str(), O_WRONLY);
            if (fd < 0) continue;
            const std::string& next = i % 2 ? two : one;
            (void)::pwrite(fd, next.data(), next.size(), 0);
            ::close(fd);
        }
    });
    int built = 0;
    for (int round = 0; round < 12; ++round) {
        try {
            const LoadedTable loaded = LoadBaseFile(DataFolder() + "Base.csv");
            building.store(true);
            const auto index = BaseIndex::Build(loaded.table);
            building.store(false);
            if (!index) continue;
            ++built;
            (void)index->FirstLine(1, "TYPE-PREFIX-SHARED-1234567");
        } catch (const EReadError&) {
            building.store(false);  // the last rewrite was still landing: read again
        }
    }
    done.store(true);
    writer.join();
    EXPECT_GT(built, 0);
}

TEST(IndexedBase, SearchesBeforeAndAfterTheIndexAgree) {
    const auto table = Table(RandomBase(9, 20000));
    const std::vector<std::string> texts = {"2F", "8b", "", "zz", "0O0"};
    std::vector<std::vector<LineMatch>> early;
    IndexedBase base(table);
    for (const std::string& t : texts) {  // may run before or during the build
        early.emplace_back();
        base.Find(0, t, true, early.back());
    }
    base.WaitIndex();
    ASSERT_NE(base.Index(), nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
        std::vector<LineMatch> late;
        base.Find(0, texts[i], true, late);
        EXPECT_EQ(late, early[i]) << texts[i];
    }
    // Destroying a base whose index is still being built stops the build.
    for (int i = 0; i < 5; ++i) IndexedBase{table};
}

// No memory for the index: the program goes on, and searches scan. The address space is
// capped just above what the table needs, in a child of its own.
TEST(IndexedBase, AnIndexWithoutMemoryLeavesTheSearchesToAScan) {
    KX_SKIP_FORK_UNDER_THREAD_SANITIZER();
    if (test::kAddressSanitizer || test::kThreadSanitizer)
        GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the cap";
    std::string text;
    for (int i = 0; i < 6000000; ++i) text += std::to_string(i % 1000) + "\n";
    const auto table = Table(text);
    const test::ChildEnd end = test::RunInChild(
        [&] {
            ::alarm(60);
            // Room for the thread's stack and a little more; the index needs some 200 MB, more than
            // a thread arena's reserve.
            test::CapAddressSpace(
                (static_cast<unsigned long long>(test::StatusKilobytes("VmSize:")) << 10) +
                (12ULL << 20));
            IndexedBase base(table);
            EXPECT_EQ(base.WaitIndex(), nullptr);
            std::vector<LineMatch> found;
            base.Find(0, "999", false, found);
            EXPECT_EQ(found.size(), 6000u);
            EXPECT_EQ(base.FirstLine(0, "7"), 7);
        },
        false);
    EXPECT_EQ(end, test::ChildEnd::Passed);
}

// The window's search through the index keeps the described rules.
struct IndexedCells : CellSource {
    std::shared_ptr<const BaseTable> table;
    std::unique_ptr<IndexedBase> indexed;
    int rows = 0;
    int RowCount() const override { return rows; }
    std::string_view Cell(int col, int row) const override {
        return table->Field(size_t(row), size_t(col));
    }
    const BaseTable* Lines() const override { return table.get(); }
    const IndexedBase* Indexed() const override { return indexed.get(); }
};

TEST(Lookup, FindRowThroughTheIndex) {
    IndexedCells g;
    g.table = Table("Code;Type\r\nA1;BC847\r\na1;X\r\nA1;dup\r\n;E\r\nZ9\r\nQ;last;");
    g.indexed = std::make_unique<IndexedBase>(g.table);
    g.indexed->WaitIndex();
    struct Case {
        int rows, column;
        std::string text;
        int want;
    };
    const Case cases[] = {
        {7, 0, "A1", 1}, {7, 0, "a1", 2},    {7, 0, "A1 ", -1}, {7, 0, "Code", 0},
        {7, 0, "", 4},   {7, 1, "", 5},      {7, 1, "last", 6}, {3, 0, "Z9", -1},
        {9, 0, "", 4},   {9, 0, "none", -1}, {9, 1, "A1", -1},
    };
    for (const Case& c : cases) {
        g.rows = c.rows;
        EXPECT_EQ(FindRow(g, c.column, c.text), c.want)
            << c.rows << " rows, column " << c.column << " '" << c.text << "'";
    }
}

}  // namespace
}  // namespace kx
