#include "config/ini_file.h"
#include "platform/errors.h"
#include "recording.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using test::Cp;
using test::TempDir;
using Strings = std::vector<std::string>;

TEST(IniRead, Values) {
    struct Case {
        std::string text, section, key, want;
    };
    const std::string def = "<def>";
    const Case cases[] = {
        {"[General]\nDefaultBase=Base2\n", "General", "DefaultBase", "Base2"},
        {"[general]\r\nDEFAULTBASE=Base2\r\n", "General", "DefaultBase", "Base2"},
        {Cp("[Общие]\nКлюч=1\n"), Cp("ОБЩИЕ"), Cp("ключ"), "1"},
        {"[S]\nk=1\nk=2\n", "S", "k", "1"},            // first of a duplicated key
        {"[S]\nk=1\n[S]\nk=2\nj=3\n", "S", "k", "1"},  // first of two equal sections
        {"[S]\nk=1\n[S]\nk=2\nj=3\n", "S", "j", def},
        {"[A]\nk=1\n[B]\nx=2\n", "B", "k", def},
        {"k=1\n[S]\n", "S", "k", def},  // above every section
        {"[S]\nx=1\n", "S", "k", def},
        {"[S]\nk=1\n", "T", "k", def},
        {"", "S", "k", def},
        {"[S]\nk=\n", "S", "k", ""},          // present but empty: not the default
        {"[S]\nk\n", "S", "k", ""},           // a key line without "="
        {"[S]\n;k=1\nk=2\n", "S", "k", "2"},  // comment
        {"  [ S ]  \n \t k \t=  v v \t\n", "S", "k", "v v"},
        {"[S]\nk=a=b\n", "S", "k", "a=b"},
        {"[S]\nk=\"v\"\n", "S", "k", "v"},
        {"[S]\nk=  'v w'  \n", "S", "k", "v w"},
        {"[S]\nk=\"\"x\"\"\n", "S", "k", "\"x\""},  // one pair only
        {"[S]\nk=\"v'\n", "S", "k", "\"v'"},
        {"[S]\nk=\"\n", "S", "k", "\""},
        {"[S]\rk=1\ry=2\r", "S", "y", "2"},  // bare CR lines
        {"[S]]\nk=1\n", "S]", "k", "1"},     // name up to the last "]"
        {"[S]\n=1\n", "S", "", def},         // "=value" names no key
        {"[S]\nk=" + std::string(2047, 'x') + "\n", "S", "k", std::string(2047, 'x')},
        {"[S]\nk=" + std::string(3000, 'x') + "\n", "S", "k", std::string(2047, 'x')},
        {"[S]\nk=\"" + std::string(3000, 'x') + "\"\n", "S", "k", std::string(2047, 'x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini::ReadString(c.text, c.section, c.key, def), c.want)
            << "file " << testing::PrintToString(c.text.substr(0, 60)) << ", [" << c.section << "] "
            << c.key;
    EXPECT_EQ(ini::ReadString("", "S", "k", std::string(3000, 'd')), std::string(2047, 'd'))
        << "default cut too";
}

TEST(IniRead, SectionNamesAndLines) {
    struct Case {
        std::string text;
        Strings names, lines;
    };
    const Case cases[] = {
        {"[Search]\nGoogle=http://g/?q=%Find%\n; off=1\nYandex = y "
         "\nyandex=z\nbare\n[Bases]\nA=Base1\n",
         {"Google", "Yandex", "yandex", "bare"},
         {"Google=http://g/?q=%Find%", "Yandex=y", "yandex=y", "bare="}},
        {"[search]\r\n\r\n[Bases]\r\nA=B\r\n", {}, {}},
        {"[Bases]\nA=B\n", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini::ReadSection(c.text, "Search"), c.names) << testing::PrintToString(c.text);
        EXPECT_EQ(ini::ReadSectionValues(c.text, "Search"), c.lines)
            << testing::PrintToString(c.text);
    }
}

// 1023 names of 15 characters take 16368 bytes with their NULs; with the closing NUL 15 bytes
// of the 16384 are left: a name of 14 characters still fits, one of 15 is lost whole.
TEST(IniRead, KeyNamesBufferLimit) {
    std::string text = "[S]\n";
    Strings names;
    for (int i = 0; i < 1023; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "key%012d", i);
        names.push_back(name);
        text += names.back() + "=v\n";
    }
    for (const size_t lastLength : {14u, 15u}) {
        const std::string last(lastLength, 'z');
        const Strings got = ini::ReadSection(text + last + "=v\nafter=v\n", "S");
        Strings want = names;
        if (lastLength == 14) want.push_back(last);
        EXPECT_EQ(got, want) << "last name of " << lastLength << " characters";
        EXPECT_EQ(ini::ReadSectionValues(text + last + "=v\n", "S").size(), want.size());
    }
}

TEST(IniWrite, KeepsTheRestOfTheFile) {
    struct Case {
        std::string before, section, key, value, after;
    };
    const Case cases[] = {
        {"; settings\n[General]\nSmdBase=a\n; note\nDefaultBase=Base1\n\n[Bases]\nBase1=Base1\n",
         "General", "DefaultBase", "Base2",
         "; settings\n[General]\nSmdBase=a\n; note\nDefaultBase=Base2\n\n[Bases]\nBase1=Base1\n"},
        {"[General]\r\nDefaultBase=Base1\r\nPDF=PDF\r\n", "General", "DefaultBase", "B",
         "[General]\r\nDefaultBase=B\r\nPDF=PDF\r\n"},
        {"[general]\nDEFAULTBASE = old \n", "General", "DefaultBase", "new",
         "[general]\nDEFAULTBASE = new\n"},
        {"[S]\nk=1\nk=2\n", "S", "k", "9", "[S]\nk=9\nk=2\n"},
        {"[S]\nk\n", "S", "k", "v", "[S]\nk=v\n"},
        {"[S]\r\nk=\r\n", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"[S]\nk =\t\n", "S", "k", "v", "[S]\nk =\tv\n"},
        {"[S]\nk=1", "S", "k", "", "[S]\nk="},
        {"[A]\nx=1\n; end of A\n\n[B]\ny=2\n", "A", "z", "3",
         "[A]\nx=1\n; end of A\nz=3\n\n[B]\ny=2\n"},
        {"[A]\nx=1", "a", "z", "3", "[A]\nx=1\nz=3\n"},
        {"[A]\r\nx=1", "B", "y", "2", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
        {"[A]\rx=1\r", "B", "y", "2", "[A]\rx=1\r\r[B]\ry=2\r"},
        {"[S]", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"", "S", "k", "a\r\n[X]\r\ny=1", "[S]\r\nk=a\r\n"},  // a value cannot add lines
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini::WriteString(c.before, c.section, c.key, c.value), c.after)
            << "before " << testing::PrintToString(c.before) << ", [" << c.section << "] " << c.key;
}

TEST(IniWrite, DeleteKey) {
    struct Case {
        std::string before, key;
        bool deleted;
        std::string after;
    };
    const Case cases[] = {
        {"[S]\r\nk=1\r\nj=2\r\n", "K", true, "[S]\r\nj=2\r\n"},
        {"[S]\nj=2\nk=1", "k", true, "[S]\nj=2\n"},
        {"[S]\nk=1\nk=2\n", "k", true, "[S]\nk=2\n"},
        {"[S]\nj=2\n[T]\nk=1\n", "k", false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(ini::DeleteKey(c.before, "S", c.key, out), c.deleted)
            << testing::PrintToString(c.before);
        if (c.deleted) {
            EXPECT_EQ(out, c.after) << testing::PrintToString(c.before);
        }
    }
}

TEST(IniFileOnDisk, CreatesWritesAndReadsBack) {
    TempDir dir;
    IniFile ini(dir.path() + "sub\\config.ini");  // described path: "\" separators
    dir.Write("sub/keep.txt", "");
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.ReadString("General", "PDF", "PDF"), "PDF");
    ini.WriteString("General", "PDF", "Docs");
    ini.WriteString("Bases", "A", "Base1");
    ini.DeleteKey("Bases", "missing");
    EXPECT_TRUE(ini.Exists());
    EXPECT_EQ(dir.Read("sub/config.ini"), "[General]\r\nPDF=Docs\r\n\r\n[Bases]\r\nA=Base1\r\n");
    EXPECT_EQ(ini.ReadString("general", "pdf", ""), "Docs");
    EXPECT_EQ(ini.ReadSectionValues("Bases"), Strings{"A=Base1"});
    // Every call reads the file again: an edit made meanwhile is seen.
    dir.Write("sub/config.ini", "[General]\nPDF=Other\n");
    EXPECT_EQ(ini.ReadString("General", "PDF", ""), "Other");
}

TEST(IniFileOnDisk, RefusedWriteNamesThePathAndKeepsTheOldFile) {
    TempDir dir;
    dir.Write("folder.ini/inside.txt", "x");
    dir.Write("config.ini", "[General]\nDefaultBase=Base1\n");
    // Refusals that hold for every user; the permission cases run as an unprivileged user
    // in config_write_tests.cpp.
    const std::string paths[] = {
        dir.path() + "folder.ini",          // the target is a folder
        dir.path() + "missing/config.ini",  // the folder is missing
    };
    for (const std::string& path : paths) {
        try {
            IniFile(path).WriteString("General", "DefaultBase", "Base2");
            ADD_FAILURE() << "no error for " << path;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + path);
        }
    }
    EXPECT_EQ(dir.Read("config.ini"), "[General]\nDefaultBase=Base1\n");
    EXPECT_EQ(dir.Read("folder.ini/inside.txt"), "x");
    EXPECT_EQ(IniFile(dir.path() + "folder.ini").ReadString("General", "DefaultBase", "d"), "d");
}

}  // namespace
}  // namespace kx
