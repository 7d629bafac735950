// The streamed search of a base file against the whole-file table it must agree with: the
// same header, the same lines found, the same encoding and note, whatever the block size.
#include "base/base_scan.h"
#include "hostile_base.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

namespace kx {
namespace {

using Fields = std::vector<std::string>;

Fields LineFields(const BaseTable& t, size_t line) {
    Fields f;
    for (size_t i = 0; i < t.FieldCount(line); ++i) f.emplace_back(t.Field(line, i));
    return f;
}

// What a scan must give, worked out from the whole table: the header's fields, then those
// of each line after it whose field is the text in the table's encoding.
std::vector<Fields> Expected(const BaseTable& t, size_t column, const QString& text) {
    std::vector<Fields> lines = {LineFields(t, 0)};
    const std::string bytes = BaseBytes(t.Encoding(), text);
    for (size_t line = 1; line < t.LineCount(); ++line)
        if (t.Field(line, column) == bytes) lines.push_back(LineFields(t, line));
    return lines;
}

std::vector<Fields> Got(const BaseTable& t) {
    std::vector<Fields> lines = {LineFields(t, 0)};
    for (size_t line = 1; line < t.LineCount(); ++line) lines.push_back(LineFields(t, line));
    return lines;
}

std::string Printable(const std::string& bytes) {
    return testing::PrintToString(bytes.substr(0, 400));
}

TEST(BaseScan, FindsWhatTheWholeTableHoldsInEveryBlockSize) {
    test::TempDir dir;
    SetDataFolder(dir.path());
    const std::string path = DataFolder() + "Base.csv";
    std::mt19937 rng(28);
    const size_t blockSizes[] = {1, 2, 3, 7, 64, kScanBlock};
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = test::HostileBase(rng, round % 10 == 0 ? 150 : 0);
        dir.Write("Base.csv", bytes);
        const LoadedTable whole = LoadBaseFile(path);
        for (const std::string& search : test::HostileSearches()) {
            const QString text = QString::fromUtf8(search);
            for (const size_t column : {size_t(0), size_t(1)}) {
                const std::vector<Fields> expected = Expected(*whole.table, column, text);
                for (const size_t block : blockSizes) {
                    const LoadedTable scanned = ScanBaseFile(path, column, search, block);
                    const auto where = [&] {
                        return Printable(bytes) + " searching " + search + " in column " +
                               std::to_string(column) + ", blocks of " + std::to_string(block);
                    };
                    ASSERT_EQ(Got(*scanned.table), expected) << where();
                    ASSERT_EQ(scanned.table->Encoding(), whole.table->Encoding()) << where();
                    ASSERT_EQ(scanned.table->CutShortNote(), whole.table->CutShortNote())
                        << where();
                    ASSERT_EQ(scanned.stamp, whole.stamp) << where();
                }
            }
        }
    }
}

// A code on a line longer than a block, and at the very end without a break.
TEST(BaseScan, LinesAcrossBlocks) {
    test::TempDir dir;
    SetDataFolder(dir.path());
    const std::string path = DataFolder() + "Base.csv";
    const std::string longParams(3 * 64 + 5, 'p');
    dir.Write("Base.csv",
              "Code;Type\r\n2F;" + longParams + "\r\n1;" + longParams + ";2F\r\nx;2F\r2F");
    const LoadedTable found = ScanBaseFile(path, 0, "2F", 64);
    ASSERT_EQ(found.table->LineCount(), 3u);
    EXPECT_EQ(found.table->Field(1, 1), longParams);
    EXPECT_EQ(LineFields(*found.table, 2), Fields{"2F"});
    const LoadedTable types = ScanBaseFile(path, 1, "2F", 64);
    ASSERT_EQ(types.table->LineCount(), 2u);
    EXPECT_EQ(LineFields(*types.table, 1), (Fields{"x", "2F"}));
}

// What LoadBaseFile refuses, the scan refuses with the same words, without waiting on a FIFO;
// a file rewritten while it is read is read again.
TEST(BaseScan, RefusesAndRereadsAsTheLoadDoes) {
    test::TempDir dir;
    SetDataFolder(dir.path());
    ASSERT_EQ(::mkfifo((dir.path() + "fifo.csv").c_str(), 0600), 0);
    dir.Write("folder/x", "");
    for (const std::string name : {"fifo.csv", "folder", "missing.csv"}) {
        const std::string path = DataFolder() + name;
        std::string loadError, scanError;
        try {
            LoadBaseFile(path);
        } catch (const Exception& e) {
            loadError = e.Message();
        }
        try {
            ScanBaseFile(path, 0, "2F");
        } catch (const Exception& e) {
            scanError = e.Message();
        }
        EXPECT_FALSE(loadError.empty()) << name;
        EXPECT_EQ(scanError, loadError) << name;
    }

    const std::string path = DataFolder() + "Base.csv";
    dir.Write("Base.csv", "Code;Type\r\n2F;half-");
    int reads = 0;
    const LoadedTable found = ScanBaseFile(path, 0, "2F", kScanBlock, [&] {
        if (reads++ == 0) dir.Write("Base.csv", "Code;Type\r\n2F;whole row\r\n");
    });
    EXPECT_EQ(reads, 2);
    ASSERT_EQ(found.table->LineCount(), 2u);
    EXPECT_EQ(found.table->Field(1, 1), "whole row");
    try {
        ScanBaseFile(path, 0, "2F", kScanBlock,
                     [&] { dir.Write("Base.csv", "Code\r\n2F" + std::to_string(reads++)); });
        ADD_FAILURE() << "a file that never held still was kept";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("kept changing"), std::string::npos) << e.Message();
    }
}

}  // namespace
}  // namespace kx
