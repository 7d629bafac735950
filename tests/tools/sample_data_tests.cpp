// The sample data folder, read through the program's own readers: config.ini, every base
// file, and every picture a row can show (its own or a fallback).
#include "base/base_file.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "pictures/all/formats.h"
#include "pictures/gif/gif.h"
#include "pictures/picture.h"
#include "pictures/registry.h"
#include "pictures/row_pictures.h"
#include "platform/convert.h"
#include "platform/files.h"
#include "recording.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::Cp;

std::string ValueOf(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

class SampleData : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataFolder(KODARIX_SAMPLE_DATA);
        ResetSettings();
        ReadGeneralSettings();
        ReadDefaultGif();
        for (const std::string& line : ReadBaseLines()) bases_.push_back(ValueOf(line));
    }
    void TearDown() override { ResetSettings(); }

    std::string BaseFolder(const std::string& base) const { return DataFolder() + base + "\\"; }
    BaseTable LoadBase(const std::string& base) const {
        return BaseTable::Parse(ReadWholeFile(BaseFolder(base) + Settings().SmdBase));
    }

    std::vector<std::string> bases_;
};

TEST_F(SampleData, ConfigNamesEverySettingTwoBasesAndSearchSites) {
    // Every key of General is written out, so a user sees what can be set.
    const IniFile ini(ConfigPath());
    for (const char* key : {"SmdBase", "CorpusImage", "CokolImage", "PDF", "DefaultGif",
                            "DefaultSearch", "DefaultBase"})
        EXPECT_NE(ini.ReadString("General", key, "<missing>"), "<missing>") << key;

    ASSERT_EQ(bases_.size(), 2u);
    EXPECT_EQ(Settings().DefaultBase, bases_[0]);
    for (const std::string& base : bases_)
        EXPECT_TRUE(FileExists(BaseFolder(base) + Settings().SmdBase)) << base;

    const std::vector<std::string> names = ReadSearchNames();
    const std::vector<std::string> lines = ReadSearchLines();
    ASSERT_GE(names.size(), 4u);
    ASSERT_EQ(lines.size(), names.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string url = ValueOf(lines[i]);
        EXPECT_EQ(url.rfind("https://", 0), 0u) << names[i];
        EXPECT_NE(url.find("%Find%"), std::string::npos) << names[i];
    }
    const int32_t preset = StrToInt(Settings().DefaultSearch);
    EXPECT_GE(preset, 1);
    EXPECT_LE(preset, int32_t(names.size()));
}

TEST_F(SampleData, BaseFilesHaveTheSixCaptionsAndCompleteRows) {
    const std::vector<std::string> captions = {Cp("Код"),       Cp("Тип"),    Cp("Производитель"),
                                               Cp("Цоколевка"), Cp("Корпус"), Cp("Параметры")};
    for (const std::string& base : bases_) {
        SCOPED_TRACE(base);
        const BaseTable table = LoadBase(base);
        ASSERT_GE(table.LineCount(),
                  3u);  // a header and at least two parts: the first part is selected at start
        ASSERT_EQ(table.FieldCount(0), captions.size());
        for (size_t c = 0; c < captions.size(); ++c)
            EXPECT_EQ(std::string(table.Field(0, c)), captions[c]);
        for (size_t row = 1; row < table.LineCount(); ++row) {
            EXPECT_EQ(table.FieldCount(row), captions.size()) << "row " << row;
            for (size_t c = 0; c < captions.size(); ++c)
                EXPECT_FALSE(table.Field(row, c).empty()) << "row " << row << " column " << c;
        }
    }
}

TEST_F(SampleData, EveryRowPictureAndFallbackLoads) {
    RegisterPictureFormats();
    if (TFileFormatsList::Instance().FindExt("gif") == nullptr)
        GTEST_SKIP() << "the GIF codec is not registered: sample pictures (GIF) cannot be read";

    std::string corpus = Settings().CorpusImage, cokol = Settings().CokolImage;
    EnsureTrailingSeparator(corpus);
    EnsureTrailingSeparator(cokol);
    for (const std::string& base : bases_) {
        SCOPED_TRACE(base);
        const std::string folder = BaseFolder(base);
        const BaseTable table = LoadBase(base);
        // Picture file -> the box width it is shown in (package 320, pin-out 355).
        std::map<std::string, int> files;
        for (size_t row = 1; row < table.LineCount(); ++row) {
            const std::string package =
                FindRowPicture(folder, corpus, table.Field(row, 4), Settings().DefaultGif);
            const std::string pinout =
                FindRowPicture(folder, cokol, table.Field(row, 3), Settings().DefaultGif);
            EXPECT_FALSE(package.empty()) << "row " << row;
            EXPECT_FALSE(pinout.empty()) << "row " << row;
            files.emplace(package, 320);
            files.emplace(pinout, 355);
        }
        // The fallbacks themselves, even where no row needs them.
        files.emplace(folder + corpus + Settings().DefaultGif, 320);
        files.emplace(folder + cokol + Settings().DefaultGif, 355);
        files.emplace(folder + Settings().DefaultGif, 320);
        for (const auto& [file, boxWidth] : files) {
            SCOPED_TRACE(file);
            TPicture picture;
            ASSERT_NO_THROW(picture.LoadFromFile(file));
            ASSERT_NE(picture.Graphic(), nullptr);
            EXPECT_FALSE(picture.Graphic()->Empty());
            EXPECT_GT(picture.Width(), 0);
            EXPECT_LE(picture.Width(), boxWidth);
            EXPECT_LE(picture.Height(), 230);
        }
    }
}

// The sample shows the program's behaviour: one code shared by two parts, a package
// without a drawing (the fallback appears), and an animated picture.
TEST_F(SampleData, ShowsSharedCodeFallbackAndAnimation) {
    RegisterPictureFormats();
    if (TFileFormatsList::Instance().FindExt("gif") == nullptr)
        GTEST_SKIP() << "the GIF codec is not registered: the animation cannot be checked";

    const std::string folder = BaseFolder(bases_.at(0));
    const BaseTable table = LoadBase(bases_.at(0));
    std::map<std::string, std::set<std::string>> typesByCode;
    bool packageWithoutPicture = false;
    std::set<std::string> pinouts;
    for (size_t row = 1; row < table.LineCount(); ++row) {
        typesByCode[std::string(table.Field(row, 0))].insert(std::string(table.Field(row, 1)));
        const std::string own =
            folder + Settings().CorpusImage + "\\" + std::string(table.Field(row, 4)) + ".gif";
        if (!FileExists(own)) packageWithoutPicture = true;
        pinouts.insert(std::string(table.Field(row, 3)));
    }
    bool shared = false;
    for (const auto& [code, types] : typesByCode) shared = shared || types.size() > 1;
    EXPECT_TRUE(shared);
    EXPECT_TRUE(packageWithoutPicture);

    int animated = 0;
    for (const std::string& name : pinouts) {
        TPicture picture;
        picture.LoadFromFile(folder + Settings().CokolImage + "\\" + name + ".gif");
        const auto* gif = dynamic_cast<TGIFImage*>(picture.Graphic());
        ASSERT_NE(gif, nullptr) << name;
        if (gif->Count() > 1) ++animated;
    }
    EXPECT_GE(animated, 1);
}

}  // namespace
}  // namespace kx
