#include "base/base_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "recording.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kx {
namespace {

using Views = std::vector<std::string_view>;

std::string Show(std::string_view s) {
    return testing::PrintToString(std::string(s.substr(0, 80)));
}

// The table must hold exactly what the two split rules give, line by line.
void ExpectTableMatchesSplits(const std::string& text) {
    const BaseTable t = BaseTable::Parse(text);
    const Views lines = SplitLines(text);
    ASSERT_EQ(t.LineCount(), lines.size()) << Show(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Views fields = SplitFields(lines[i]);
        ASSERT_EQ(t.FieldCount(i), fields.size()) << Show(text) << " line " << i;
        for (size_t j = 0; j < fields.size(); ++j)
            ASSERT_EQ(t.Field(i, j), fields[j]) << Show(text) << " line " << i << " field " << j;
        EXPECT_EQ(t.Field(i, fields.size()), "");
    }
    EXPECT_EQ(t.FieldCount(lines.size()), 0u);
    EXPECT_EQ(t.Field(lines.size(), 0), "");
}

TEST(BaseFile, LineRule) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        Views want;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},  // the final break starts no line
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},      // LF CR: two breaks
        {"a\r\n\r\nb", {"a", "", "b"}},  // empty line in the middle
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"a\n\n", {"a", ""}},
        {"a\n\r", {"a", ""}},
        {"a\0b\nc"s, {"a"}},  // NUL ends the text
        {"a\n\0\nb"s, {"a"}},
        {"\0abc"s, {}},
        {"\xEF\xBB\xBF"
         "Code;Type\r\n",
         {"\xEF\xBB\xBF"
          "Code;Type"}},  // a BOM stays in the first caption
        {" a ;\"b\"\t\r\n", {" a ;\"b\"\t"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitLines(c.text), c.want) << Show(c.text);
        ExpectTableMatchesSplits(c.text);
    }
}

TEST(BaseFile, FieldRule) {
    struct Case {
        std::string line;
        Views want;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a;b", {"a", "b"}},
        {"a;b;", {"a", "b"}},  // trailing semicolon adds no column
        {"a;;", {"a", ""}},
        {"a;;b", {"a", "", "b"}},
        {";", {""}},
        {";;", {"", ""}},
        {";a", {"", "a"}},
        {"A1; BC847 ;", {"A1", " BC847 "}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitFields(c.line), c.want) << Show(c.line);
        ExpectTableMatchesSplits(c.line);
    }
}

TEST(BaseFile, TableOfABase) {
    const BaseTable t =
        BaseTable::Parse("Code;Type;Maker;Pins;Case;Info;\r\n1A;BC846;NXP;;SOT23\r\n\r\nzz;X\r\n");
    ASSERT_EQ(t.LineCount(), 4u);
    EXPECT_EQ(t.FieldCount(0), 6u);
    EXPECT_EQ(t.Field(0, 5), "Info");
    EXPECT_EQ(t.FieldCount(1), 5u);
    EXPECT_EQ(t.Field(1, 3), "");
    EXPECT_EQ(t.Field(1, 4), "SOT23");
    EXPECT_EQ(t.Field(1, 5), "");
    EXPECT_EQ(t.FieldCount(2), 0u);
    EXPECT_EQ(t.Field(3, 1), "X");
    const BaseTable none;
    EXPECT_EQ(none.LineCount(), 0u);
    EXPECT_EQ(none.Field(0, 0), "");
}

// Hostile files: the same rules, and an index that stays linear in the file size.
TEST(BaseFile, HostileInput) {
    std::mt19937 rng(7);
    std::string noise(1 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    std::string noNul = noise;
    for (char& c : noNul)
        if (c == '\0') c = ';';
    struct Case {
        const char* name;
        std::string text;
        size_t lines, fieldsOfFirst;
    };
    const Case cases[] = {
        {"empty file", "", 0, 0},
        {"one 1 MB line", std::string(1 << 20, 'x'), 1, 1},
        {"a million semicolons", std::string(1000000, ';'), 1, 1000000},
        {"only line breaks", std::string(1 << 20, '\n'), 1 << 20, 0},
        {"random bytes", noise, SplitLines(noise).size(), 0},
        {"random bytes without NUL", noNul, SplitLines(noNul).size(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BaseTable t = BaseTable::Parse(c.text);
        EXPECT_EQ(t.LineCount(), c.lines);
        if (c.fieldsOfFirst) {
            EXPECT_EQ(t.FieldCount(0), c.fieldsOfFirst);
        }
        EXPECT_LE(t.MemoryBytes(), 9 * c.text.size() + 64);
        ExpectTableMatchesSplits(c.text);
    }
}

// A NUL ends the text as the line rule says; the table says so whenever it hides more.
TEST(BaseFile, ANulThatHidesLinesIsNoted) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        std::string note;  // "" for none
    } cases[] = {
        {"a;b\r\nc", ""},
        {"a;b\r\n\0\0\0"s, ""},  // padding hides nothing
        {"a;b\r\n\0c"s, "a NUL byte at offset 5 ends the text; the lines after it are not read"},
        {"\0\r\n"s, "a NUL byte at offset 0 ends the text; the lines after it are not read"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BaseTable::Parse(c.text).CutShortNote(), c.note) << Show(c.text);
}

// A base file rewritten while it is read: the load reads it again and keeps the bytes and
// the stamp of one version; a file that changes at every read is reported, never kept.
TEST(BaseFile, ALoadNeverKeepsAFileThatChangedWhileItWasRead) {
    test::TempDir dir;
    SetDataFolder(dir.path());
    const std::string path = DataFolder() + "Base.csv";
    dir.Write("Base.csv", "Code;Type\r\n2F;half-");
    const std::string whole = "Code;Type\r\n2F;whole row\r\n3F;next row\r\n";
    int reads = 0;
    // The first read is overtaken by the rest of the file being written.
    const LoadedTable loaded = LoadBaseFile(path, [&] {
        if (reads++ == 0) dir.Write("Base.csv", whole);
    });
    EXPECT_EQ(reads, 2);
    ASSERT_EQ(loaded.table->LineCount(), 3u);
    EXPECT_EQ(loaded.table->Field(1, 1), "whole row");
    FileStamp now;
    ASSERT_TRUE(StampOf(path, now));
    EXPECT_EQ(loaded.stamp, now) << "the stamp must be that of the bytes kept";

    // Changing under every read.
    reads = 0;
    try {
        LoadBaseFile(path, [&] { dir.Write("Base.csv", whole + std::to_string(reads++)); });
        ADD_FAILURE() << "a file that never held still was kept";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("kept changing"), std::string::npos) << e.Message();
    }
}

// A base rewritten in place by another program while loads go on: its bytes are mapped, so
// they may change between the count that sizes the table and the cut that fills it, or
// vanish when the file is shortened. Every load either keeps a table whose fields all lie
// inside the bytes or reports the change; none writes past the table or crashes.
TEST(BaseFile, ABaseRewrittenInPlaceDuringLoadsNeverBreaksTheTable) {
    test::TempDir dir;
    SetDataFolder(dir.path());
    const std::string path = DataFolder() + "Base.csv";
    std::string few, many;  // the same size, the second with far more stops
    while (few.size() < (2u << 20)) {
        few += "abcdefghij\r\n";
        many += ";;;;;;;;;;\r\n";
    }
    dir.Write("Base.csv", few);
    const std::string native = dir.path() + "/Base.csv";
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (unsigned i = 0; !done.load(); ++i) {
            const int fd = ::open(native.c_str(), O_WRONLY);
            if (fd < 0) continue;
            const std::string& next = i % 2 ? many : few;
            if (i % 5 == 4) (void)::ftruncate(fd, static_cast<off_t>(next.size() / 3));
            (void)::pwrite(fd, next.data(), next.size(), 0);
            ::close(fd);
        }
    });
    int kept = 0;
    for (int load = 0; load < 150; ++load) {
        try {
            const LoadedTable loaded = LoadBaseFile(path);
            ++kept;
            const BaseTable& t = *loaded.table;
            size_t bytes = 0;
            for (size_t line = 0; line < t.LineCount(); ++line)
                for (size_t f = 0; f < t.FieldCount(line); ++f) bytes += t.Field(line, f).size();
            EXPECT_LE(bytes, many.size());
        } catch (const EReadError&) {
            // kept changing: reported, nothing kept
        }
    }
    done.store(true);
    writer.join();
    RecordProperty("kept", kept);
}

TEST(BaseEncoding, DetectedFromTheBytes) {
    using E = BaseEncoding;
    struct Case {
        const char* what;
        std::string bytes;
        E want;
    };
    const Case cases[] = {
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "Code;Type\r\n1A;BC846A\r\n",
         E::Utf8},
        {"byte-order mark, then bytes that are no UTF-8",
         "\xEF\xBB\xBF"
         "\xC4\xE8\xEE\xE4",
         E::Utf8},
        {"valid UTF-8 with Cyrillic", "1A;\xD0\x94\xD0\xB8\xD0\xBE\xD0\xB4\r\n", E::Utf8},
        {"valid UTF-8, omega only", "R1;10 \xCE\xA9\r\n", E::Utf8},
        {"pure ASCII", "Code;Type\r\n1A;BC846A\r\n", E::Cp1251},
        {"empty", "", E::Cp1251},
        {"1251 Cyrillic", test::Cp("Код;Тип;Параметры\r\n1A;BC846A;NPN, 65 В\r\n"), E::Cp1251},
        // 1251 text opening with a UTF-8 lead byte ("Р" is \xD0) that no continuation follows.
        {"1251 that starts like UTF-8", test::Cp("Ра;Диод\r\n"), E::Cp1251},
        {"truncated sequence at the end", "1A;\xD0\x94\xD0", E::Cp1251},
        {"overlong form", "\xC0\xAF", E::Cp1251},
        {"surrogate", "\xED\xA0\x80", E::Cp1251},
        {"above U+10FFFF", "\xF4\x90\x80\x80", E::Cp1251},
        {"four-byte sequence", "\xF0\x9F\x98\x80", E::Utf8},
        // The text ends at a NUL: what follows does not count.
        {"UTF-8 after a NUL", std::string("A;B\0\xD0\x94", 6), E::Cp1251},
        {"1251 after a NUL", std::string("\xD0\x94\0\xC4", 4), E::Utf8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectEncoding(c.bytes), c.want) << c.what;
        EXPECT_EQ(BaseTable::Parse(c.bytes).Encoding(), c.want) << c.what;
    }
}

TEST(BaseEncoding, TheTableKeepsTheBytesAndTheScreenGetsCharacters) {
    const std::string utf8 =
        "\xEF\xBB\xBF"
        "Code;Value\r\nR1;10 \xCE\xA9\r\n";
    const BaseTable t = BaseTable::Parse(utf8);
    EXPECT_EQ(t.Field(0, 0),
              "\xEF\xBB\xBF"
              "Code");  // the bytes stay as in the file
    EXPECT_EQ(BaseText(t.Encoding(), t.Field(0, 0)), QStringLiteral("Code"));
    EXPECT_EQ(BaseText(t.Encoding(), t.Field(1, 1)), QString::fromUtf8("10 \u03A9"));
    EXPECT_EQ(BaseBytes(t.Encoding(), QString::fromUtf8("10 \u03A9")), t.Field(1, 1));
    // 1251: byte for byte as always; a character it lacks becomes '?'.
    EXPECT_EQ(BaseText(BaseEncoding::Cp1251, test::Cp("Диод")), QString::fromUtf8("Диод"));
    EXPECT_EQ(BaseBytes(BaseEncoding::Cp1251, QString::fromUtf8("Диод \u03A9")),
              test::Cp("Диод ?"));
}

}  // namespace
}  // namespace kx
