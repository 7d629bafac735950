#include "child_process.h"
#include "platform/convert.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/words.h"
#include "process_memory.h"
#include "recording.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kx {
namespace {

using test::Cp;
using test::TempDir;

TEST(StrToInt, AcceptsAndRefuses) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"  7", true, 7},
        {"-5", true, -5},
        {"+3", true, 3},
        {"$1F", true, 31},
        {"x10", true, 16},
        {"X10", true, 16},
        {"0x10", true, 16},
        {"0X1f", true, 31},
        {"-$10", true, -16},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"$FFFFFFFF", true, -1},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"1 ", false, 0},
        {"1a", false, 0},
        {"--1", false, 0},
        {"+-1", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"abc", false, 0},
        {"\t1", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << "text '" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << "text '" << c.text << "'";
        }
    }
    try {
        StrToInt("abc");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
}

TEST(ErrorBox, FullStopRule) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "abc."}, {"x1", "x1."},
        {"a/", "a/."},   {"a:", "a:."},
        {"a?", "a?."},   {"a.", "a."},
        {"a!", "a!"},    {"(0)", "(0)"},
        {"a,", "a,"},    {"a-", "a-"},
        {"\"", "\""},    {"a ", "a "},
        {"", ""},        {Cp("Где"), Cp("Где.")},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(WithFullStop(in), want) << in;
}

TEST(ErrorBox, EveryKindOfExceptionBecomesText) {
    const std::pair<std::exception_ptr, std::string> cases[] = {
        {std::make_exception_ptr(EReadError("Stream read error")), "Stream read error"},
        {std::make_exception_ptr(std::bad_alloc()), "Out of memory"},
        {std::make_exception_ptr(
             std::system_error(std::make_error_code(std::errc::io_error), "thread")),
         "thread: Input/output error"},
        {std::make_exception_ptr(42), "Unknown error"},
    };
    for (const auto& [error, want] : cases) EXPECT_EQ(ErrorText(error), want);
}

TEST(ApplicationTitle, CutAtFirstDotAndLowerCased) {
    EXPECT_EQ(TitleFromExecutableName("TOOL.EXE"), "Tool");
    EXPECT_EQ(TitleFromExecutableName("Kodarix"), "Kodarix");
    EXPECT_EQ(TitleFromExecutableName("my.app.bin"), "my");
    EXPECT_EQ(TitleFromExecutableName(Cp("СПРАВКА.EXE")), Cp("Справка"));
}

TEST(Cp1251, RoundTripAndCase) {
    std::string all;
    for (int i = 1; i < 256; ++i)
        if (i != 0x98) all += static_cast<char>(i);
    EXPECT_EQ(FromUnicode(ToUnicode(all)), all);
    EXPECT_EQ(ToUnicode(Cp("Ёлка")), QString::fromUtf8("Ёлка"));
    EXPECT_EQ(LowerCase(Cp("БАЗА Ё")), Cp("база ё"));
    EXPECT_TRUE(SameText(Cp("Base2"), Cp("bASE2")));
    EXPECT_TRUE(SameText(Cp("Корпус"), Cp("КОРПУС")));
    EXPECT_FALSE(SameText("a", "ab"));
}

// The conversions the command line's quick search makes without the toolkit give what the
// toolkit's strings give, for broken UTF-8 too.
TEST(Cp1251, ConversionsWithoutTheToolkitAgreeWithIt) {
    for (int i = 1; i < 256; ++i) {
        const std::string byte(1, static_cast<char>(i));
        EXPECT_EQ(Cp1251ToUtf8(byte), ToUnicode(byte).toUtf8().toStdString()) << i;
    }
    std::vector<std::string> texts = {"Ёлка",         "60 Ω",     "😀 x",
                                      "\xFF",         "a\xC3",    "\xE2\x82z",
                                      "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80",
                                      "\xF0\x9F\x98", "\x80\x80", ""};
    std::mt19937 rng(1251);
    for (int n = 0; n < 300; ++n) {
        std::string t;
        for (int k = std::uniform_int_distribution<int>(1, 12)(rng); k > 0; --k)
            t += static_cast<char>(std::uniform_int_distribution<int>(0x20, 0xFF)(rng));
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        const QString q = QString::fromUtf8(t);
        EXPECT_EQ(Utf8ToCp1251(t), FromUnicode(q)) << t;
        EXPECT_EQ(WellFormedUtf8(t), q.toUtf8().toStdString()) << t;
        bool multiByte = false;
        EXPECT_EQ(ValidUtf8Length(t, multiByte) == t.size(), q.toUtf8().toStdString() == t) << t;
    }
}

// Without the toolkit: 1251 names compare by its case rules, and a text written in Russian
// or a name in another script says the toolkit was wanted (the quick search then hands over).
TEST(Words, TheFallbackSaysWhenItFellShort) {
    struct Case {
        const char *a, *b;
        bool same, wanted;
    };
    const Case cases[] = {
        {"Base1", "bASE1", true, false},       {"Базы", "БАЗЫ", true, false},
        {"Ёлка.csv", "ЁЛКА.CSV", true, false}, {"Base1", "Base2", false, false},
        {"データ", "データ", true, false},     {"Σίσυφος", "ΣΊΣΥΦΟΣ", false, true},
    };
    for (const Case& c : cases) {
        ResetToolkitWanted();
        EXPECT_EQ(SameNameWithoutCase(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(ToolkitWanted(), c.wanted) << c.a << " " << c.b;
        if (!c.wanted) {
            EXPECT_EQ(
                SameNameWithoutCase(c.a, c.b),
                QString::fromUtf8(c.a).compare(QString::fromUtf8(c.b), Qt::CaseInsensitive) == 0);
        }
    }
    ResetToolkitWanted();
    EXPECT_EQ(Words::translate("kx::CommandLine", "no folder %1"), "no folder %1");
    EXPECT_FALSE(ToolkitWanted());
    EXPECT_EQ(Words::translate("kx::BaseLibrary", "нет файла "), "нет файла ");
    EXPECT_TRUE(ToolkitWanted());
    ResetToolkitWanted();
}

TEST(Paths, MapsSeparatorsCodePageAndLetterCase) {
    TempDir dir;
    dir.Write("Base1/Packages/SOT-23.gif", "x");
    dir.Write(QString::fromUtf8("Базы/Данные.csv").toStdString(), "y");
    SetDataFolder(dir.path());
    const std::string data = DataFolder();
    EXPECT_TRUE(FileExists(data + "Base1\\Packages\\SOT-23.gif"));
    EXPECT_TRUE(FileExists(data + "base1\\PACKAGES\\sot-23.GIF"));
    EXPECT_TRUE(FileExists(data + Cp("Базы\\Данные.csv")));
    EXPECT_TRUE(FileExists(data + Cp("БАЗЫ\\данные.CSV")));
    EXPECT_FALSE(FileExists(data + "Base1\\Packages"));  // a folder is no file
    EXPECT_FALSE(FileExists(data + "Base2\\x.gif"));
    EXPECT_EQ(ReadWholeFile(data + "BASE1\\packages\\sot-23.gif"), "x");
}

TEST(Paths, NonAsciiDataFolderKeepsItsNativeForm) {
    TempDir dir;
    // A name outside code page 1251 could not survive a conversion to 8 bits and back.
    const std::string folder = dir.path() + "データ/";
    dir.Write("データ/Base1/Base.csv", "code;type");
    SetDataFolder(folder);
    EXPECT_TRUE(FileExists(DataFolder() + "Base1\\Base.csv"));
    EXPECT_EQ(ReadWholeFile(DataFolder() + "base1\\base.csv"), "code;type");
}

TEST(Files, OpenErrorNamesPathAndReason) {
    TempDir dir;
    SetDataFolder(dir.path());
    const std::string path = DataFolder() + "missing.csv";
    try {
        ReadWholeFile(path);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". No such file or directory");
    }
}

// A file that is not a regular file is refused at once: a FIFO is never waited on (no
// writer will come), a device is never read, and a file larger than the limit is refused
// by its size before a byte is read. Each case runs in a child that an alarm ends, so a
// read that waits fails the test instead of hanging it, and with its address space capped,
// so that a read of a device or of a large file shows as failed allocation.
TEST(Files, OnlyRegularFilesWithinTheLimitAreRead) {
    KX_SKIP_FORK_UNDER_THREAD_SANITIZER();
    TempDir dir;
    SetDataFolder(dir.path());
    dir.Write("small.csv", "abc");
    ASSERT_EQ(::mkfifo((dir.path() + "fifo.csv").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir.path() + "fifo.csv").c_str(), (dir.path() + "link.csv").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "zero.csv").c_str()), 0);
    // Sparse: 5 GiB declared, nothing on the disk.
    dir.Write("huge.csv", "");
    ASSERT_EQ(::truncate((dir.path() + "huge.csv").c_str(), 5LL << 30), 0);
    dir.Write("folder/x", "");
    struct Case {
        const char* name;
        size_t limit;
        const char* want;  // the end of the error message
    };
    const Case cases[] = {
        {"fifo.csv", kReadLimit, "\". Not a regular file"},
        {"link.csv", kReadLimit, "\". Not a regular file"},
        {"zero.csv", kReadLimit, "\". Not a regular file"},
        {"folder", kReadLimit, "\". Is a directory"},
        {"huge.csv", kReadLimit, " too large (5368709120 bytes; the limit is 1073741824 bytes)"},
        {"small.csv", 2, " too large (3 bytes; the limit is 2 bytes)"},
    };
    for (const Case& c : cases) {
        const test::ChildEnd end = test::RunInChild(
            [&] {
                ::alarm(10);
                test::CapAddressSpace(2ULL << 30);
                // Both readers: into a string, and into memory that is not zero-filled first.
                for (const bool bytes : {false, true}) {
                    try {
                        if (bytes) ReadWholeFileBytes(DataFolder() + c.name, c.limit);
                        else ReadWholeFile(DataFolder() + c.name, c.limit);
                        ADD_FAILURE() << c.name << ": read without an error";
                    } catch (const Exception& e) {
                        EXPECT_TRUE(e.Message().ends_with(c.want))
                            << c.name << ": got " << e.Message();
                    }
                }
            },
            false);
        EXPECT_EQ(end, test::ChildEnd::Passed) << c.name;
    }
    EXPECT_EQ(ReadWholeFile(DataFolder() + "small.csv", 3), "abc");
    EXPECT_EQ(ReadWholeFileBytes(DataFolder() + "small.csv", 3).view(), "abc");
}

// The reader that does not zero-fill reads what the string reader reads, a NUL after it: an
// empty file, small and large ones, and a file whose size says 0 while it has bytes (read on
// in pieces past the size it declared). Its buffer keeps its bytes as it grows.
TEST(Files, BytesReaderReadsWhatTheStringReaderReads) {
    TempDir dir;
    SetDataFolder(dir.path());
    std::string large;
    for (int i = 0; large.size() < 300000; ++i) large += std::to_string(i) + ";x\r\n";
    dir.Write("empty.csv", "");
    dir.Write("small.csv", "abc");
    dir.Write("large.csv", large);
    for (const std::string& path :
         {DataFolder() + "empty.csv", DataFolder() + "small.csv", DataFolder() + "large.csv",
          std::string("/proc/self/cmdline")}) {
        const FileBytes bytes = ReadWholeFileBytes(path);
        EXPECT_EQ(bytes.view(), ReadWholeFile(path)) << path;
        EXPECT_EQ(bytes.data()[bytes.size()], '\0') << path;
    }
    FileBytes grown;
    grown.append("ab", 2);
    grown.resize(70000);
    std::memset(grown.data() + 2, 'c', 69998);
    grown.append("d", 1);
    EXPECT_EQ(grown.view(), "ab" + std::string(69998, 'c') + "d");
    EXPECT_EQ(grown.data()[grown.size()], '\0');
    grown.resize(1);
    EXPECT_EQ(grown.view(), "a");
    EXPECT_EQ(grown.data()[1], '\0');
    EXPECT_EQ(FileBytes(std::string("adopted")).view(), "adopted");
}

TEST(Files, ReplaceKeepsOldFileOnRefusal) {
    TempDir dir;
    dir.Write("ro/config.ini", "old");
    SetDataFolder(dir.path());
    EXPECT_TRUE(ReplaceFileContents(DataFolder() + "ro\\config.ini", "new"));
    EXPECT_EQ(dir.Read("ro/config.ini"), "new");
    // Root writes anywhere: the refusal is tried as an unprivileged user.
    test::GiveToUnprivileged(dir.path());
    chmod((dir.path() + "ro").c_str(), 0555);
    KX_RUN_UNPRIVILEGED([&] {
        EXPECT_FALSE(ReplaceFileContents(DataFolder() + "ro\\config.ini", "newer"));
        EXPECT_EQ(dir.Read("ro/config.ini"), "new");
    });
    chmod((dir.path() + "ro").c_str(), 0755);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST(ScreenText, ShowsPathsInTheDataFolderNativeThroughout) {
    test::TempDir dir;
    SetDataFolder(dir.path() + "データ");
    const std::string data = DataFolder();
    const QString native = QString::fromStdString(data);
    const struct {
        std::string bytes;
        QString want;
    } cases[] = {
        {"Unable to write to " + data + test::Cp("Конфиг\\config.ini"),
         "Unable to write to " + native + QString::fromUtf8("Конфиг/config.ini")},
        // the path ends at its closing quote; the reason after it is text again
        {"Cannot open file \"" + data + "Base1\\Base.csv\". A\\B",
         "Cannot open file \"" + native + "Base1/Base.csv\". A\\B"},
        // each of two paths, and a path that ends the line
        {data + "a\\b\r\nx\\y " + data + "c\\d", native + "a/b\r\nx\\y " + native + "c/d"},
        {"no path: C:\\x", "no path: C:\\x"},
    };
    for (const auto& c : cases) EXPECT_EQ(ScreenText(c.bytes), c.want) << c.bytes;
}

}  // namespace
}  // namespace kx
