// A file mapped rather than read: what another program does to the file afterwards must never
// crash the reader, and once made private the bytes no longer follow the file.
#include "platform/file_mapping.h"
#include "platform/files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

namespace kx {
namespace {

using test::TempDir;

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
}

// Sizes around page boundaries: the bytes as the file holds them, then a NUL even when the
// file fills its last page exactly.
TEST(FileMapping, MapsTheBytesWithANulAfterThem) {
    TempDir dir;
    SetDataFolder(dir.path());
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    for (const size_t n : {size_t(1), page - 1, page, page + 1, 3 * page}) {
        dir.Write("f.csv", Pattern(n));
        const FileBytes bytes = ReadWholeFileBytes(DataFolder() + "f.csv");
        EXPECT_TRUE(bytes.Mapped()) << n;
        EXPECT_EQ(bytes.view(), Pattern(n)) << n;
        EXPECT_EQ(bytes.data()[n], '\0') << n;
        bytes.MakePrivate();
        EXPECT_EQ(bytes.view(), Pattern(n)) << n;
        EXPECT_EQ(bytes.data()[n], '\0') << n;
    }
}

// Shortened by another program: the pages past the new end read as zeros, before and during
// the copy that makes them private; nothing crashes.
TEST(FileMapping, AFileShortenedUnderItReadsAsZeros) {
    TempDir dir;
    SetDataFolder(dir.path());
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const std::string whole = Pattern(5 * page + 100);
    for (const bool copyFirst : {false, true}) {
        dir.Write("f.csv", whole);
        const FileBytes bytes = ReadWholeFileBytes(DataFolder() + "f.csv");
        ASSERT_TRUE(bytes.Mapped());
        ASSERT_EQ(::truncate((dir.path() + "/f.csv").c_str(), 100), 0);
        if (copyFirst) bytes.MakePrivate();
        const std::string_view seen = bytes.view();
        EXPECT_EQ(seen.substr(0, 100), whole.substr(0, 100));
        // The rest of the first page is the file's tail as the system zero-fills it; from the
        // next page on, the guard's zeros.
        EXPECT_EQ(seen.substr(page), std::string(seen.size() - page, '\0')) << copyFirst;
        bytes.MakePrivate();
        EXPECT_EQ(bytes.data()[bytes.size()], '\0');
    }
}

// Once private, a rewrite of the file in place no longer reaches the bytes; readers on other
// threads see the same bytes throughout the copy.
TEST(FileMapping, PrivateBytesNoLongerFollowTheFile) {
    TempDir dir;
    SetDataFolder(dir.path());
    const std::string before = Pattern(5 << 20);
    dir.Write("f.csv", before);
    const FileBytes bytes = ReadWholeFileBytes(DataFolder() + "f.csv");
    ASSERT_TRUE(bytes.Mapped());
    std::atomic<bool> done{false};
    std::atomic<size_t> differing{0};
    std::thread reader([&] {
        while (!done.load())
            for (size_t i = 0; i < bytes.size(); i += 4093)
                if (bytes.data()[i] != before[i]) differing.fetch_add(1);
    });
    bytes.MakePrivate();
    done.store(true);
    reader.join();
    EXPECT_EQ(differing.load(), 0u);
    const int fd = ::open((dir.path() + "/f.csv").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "ZZZZ", 4, 0), 4);
    ::close(fd);
    EXPECT_EQ(bytes.view(), before);
}

// The guard answers only for the files it mapped: another bus error still ends the process.
TEST(FileMappingDeathTest, OtherBusErrorsStillEndTheProcess) {
    TempDir dir;
    SetDataFolder(dir.path());
    dir.Write("mapped.csv", Pattern(10000));
    dir.Write("other.bin", Pattern(10000));
    const FileBytes bytes = ReadWholeFileBytes(DataFolder() + "mapped.csv");  // the guard is in
    ASSERT_TRUE(bytes.Mapped());
    const std::string other = dir.path() + "/other.bin";
    EXPECT_EXIT(
        {
            const int fd = ::open(other.c_str(), O_RDWR);
            auto* p =
                static_cast<volatile char*>(::mmap(nullptr, 10000, PROT_READ, MAP_SHARED, fd, 0));
            (void)::ftruncate(fd, 0);
            char sum = 0;
            for (size_t i = 0; i < 10000; i += 512) sum = static_cast<char>(sum + p[i]);
            std::_Exit(sum == 1 ? 3 : 4);
        },
        [](int status) {
            // Killed by the signal, or reported by a sanitizer's handler, which exits; never
            // going on as if the read had worked.
            if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGBUS;
            return WIFEXITED(status) && WEXITSTATUS(status) != 3 && WEXITSTATUS(status) != 4 &&
                   WEXITSTATUS(status) != 0;
        },
        "");
}

}  // namespace
}  // namespace kx
