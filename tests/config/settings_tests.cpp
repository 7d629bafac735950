#include "config/selectors.h"
#include "config/settings.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "recording.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::Cp;
using test::RecordingDialogs;
using test::Report;
using test::TempDir;
using Strings = std::vector<std::string>;

class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        SetDataFolder(dir.path());
        ResetSettings();
    }
    void TearDown() override { ResetSettings(); }
    TempDir dir;
    RecordingDialogs dialogs;
};

TEST_F(SettingsTest, EnsureConfigCreatesTheFileOnceAndSaysSo) {
    EnsureConfig();
    EXPECT_EQ(
        dir.Read("config.ini"),
        "[General]\r\nSmdBase=Base.csv\r\nCorpusImage=Packages\r\nCokolImage=Base\r\nPDF=PDF\r\n"
        "DefaultGif=Default.gif\r\nDefaultSearch=0\r\nDefaultBase=Base1\r\n\r\n"
        "[Bases]\r\nBase1=Base1\r\n\r\n"
        "[Search]\r\n");
    const std::vector<Report> once = {{Report::Message, Cp("Создан конфиг для программы")}};
    EXPECT_EQ(dialogs.reports, once);

    dir.Write("config.ini", "[General]\nDefaultBase=Base2\n");
    EnsureConfig();
    EXPECT_EQ(dialogs.reports, once);
    EXPECT_EQ(dir.Read("config.ini"), "[General]\nDefaultBase=Base2\n")
        << "an existing file is never completed";
}

TEST_F(SettingsTest, EnsureConfigRefusedWhenConfigIsAFolder) {
    dir.Write("config.ini/x", "");
    try {
        EnsureConfig();
        FAIL() << "no error";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + ConfigPath());
    }
    EXPECT_TRUE(dialogs.reports.empty());
}

TEST_F(SettingsTest, ReadsGeneralInTwoStepsAndTheLists) {
    dir.Write("config.ini",
              "[general]\r\nDEFAULTBASE=Base2\r\nPDF=\r\nDefaultGif=None.gif\r\nDefaultSearch=2\r\n"
              "[Bases]\r\nA=Base1\r\nB=Base2\r\nC=\r\n"
              "[Search]\r\nGoogle=https://g/?q=%Find%\r\nYandex=https://y/?t=%Find%\r\n");
    ReadGeneralSettings();
    CurrentSettings want;
    want.DefaultBase = "Base2";
    want.PDF = "";  // present but empty: empty, not the default
    want.DefaultSearch = "2";
    const CurrentSettings& s = Settings();
    EXPECT_EQ(s.SmdBase, want.SmdBase);
    EXPECT_EQ(s.CorpusImage, want.CorpusImage);
    EXPECT_EQ(s.CokolImage, want.CokolImage);
    EXPECT_EQ(s.PDF, want.PDF);
    EXPECT_EQ(s.DefaultBase, want.DefaultBase);
    EXPECT_EQ(s.DefaultSearch, want.DefaultSearch);
    EXPECT_EQ(s.DefaultGif, "Default.gif") << "read in its own later step";
    ReadDefaultGif();
    EXPECT_EQ(s.DefaultGif, "None.gif");

    EXPECT_EQ(ReadSearchNames(), (Strings{"Google", "Yandex"}));
    EXPECT_EQ(ReadSearchLines(),
              (Strings{"Google=https://g/?q=%Find%", "Yandex=https://y/?t=%Find%"}));
    EXPECT_EQ(ReadBaseLines(), (Strings{"A=Base1", "B=Base2", "C="}));
}

TEST_F(SettingsTest, MissingFileLeavesDefaultsAndEmptyLists) {
    Settings().SmdBase = "Set.csv";  // each read takes the current value as its default
    ReadGeneralSettings();
    ReadDefaultGif();
    EXPECT_EQ(Settings().SmdBase, "Set.csv");
    EXPECT_EQ(Settings().DefaultBase, "Base1");
    EXPECT_TRUE(ReadSearchNames().empty());
    EXPECT_TRUE(ReadBaseLines().empty());
    EXPECT_FALSE(FileExists(ConfigPath())) << "reading never creates the file";
}

TEST_F(SettingsTest, SaveDefaultBaseRewritesOnlyThatValue) {
    const std::string before =
        "; my bases\n[General]\nSmdBase=Base.csv\nDefaultBase=Base1\n\n[Bases]\nA=Base1\n";
    dir.Write("config.ini", before);
    SaveDefaultBase("Base2");
    std::string want = before;
    want.replace(want.find("DefaultBase=Base1"), 17, "DefaultBase=Base2");
    EXPECT_EQ(dir.Read("config.ini"), want);
}

TEST(Selectors, SearchPreset) {
    struct Case {
        const char* defaultSearch;
        int items, want;
    };
    const Case cases[] = {
        {"3", 2, 1}, {"2", 2, 1},   {"1", 2, 0},  {"0", 2, 0},  {"-5", 2, 0},
        {"7", 2, 1}, {" $2", 3, 1}, {"1", 0, -1}, {"0", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchPresetIndex(c.defaultSearch, c.items), c.want)
            << "DefaultSearch '" << c.defaultSearch << "' with " << c.items << " sites";
    for (const int items : {2, 0}) {
        try {
            SearchPresetIndex("abc", items);
            ADD_FAILURE() << "no error with " << items << " sites";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
        }
    }
}

TEST(Selectors, BaseIndexAndLineValue) {
    const Strings items = {"Base1", "Base2", "", "BASE2", Cp("База")};
    struct Case {
        std::string defaultBase;
        int want;
    };
    const Case cases[] = {{"base2", 1},    {"Base1", 0},  {"", 2},
                          {Cp("БАЗА"), 4}, {"Base3", -1}, {"Base", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindBaseIndex(items, c.defaultBase), c.want) << c.defaultBase;

    struct Line {
        const char* line;
        const char* value;
    };
    const Line lines[] = {
        {"A=Base1", "Base1"}, {"k=a=b", "a=b"}, {"C=", ""}, {"bare", ""}, {"=x", "x"}};
    for (const Line& l : lines) EXPECT_EQ(LineValue(l.line), l.value) << l.line;
}

}  // namespace
}  // namespace kx
