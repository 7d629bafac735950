#include "config/settings.h"
#include "lookup/lookup.h"
#include "platform/files.h"
#include "recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

struct Grid : CellSource {
    std::vector<std::vector<std::string>> rows;  // rows[row][col]
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string_view Cell(int col, int row) const override {
        const auto& r = rows[static_cast<size_t>(row)];
        return static_cast<size_t>(col) < r.size() ? std::string_view(r[static_cast<size_t>(col)]) : std::string_view();
    }
};

TEST(Lookup, FindRowComparesBytesFromTheHeaderDown) {
    Grid g;
    g.rows = {{"Code", "Type"}, {"A1", "BC847"}, {"a1", "X"}, {"A1", "dup"}, {"", "E"}, {"Z9"}};
    struct Case { int column; std::string text; int want; };
    const Case cases[] = {
        {0, "A1", 1},    // the first of two equal codes
        {0, "a1", 2},    // letter case counts
        {0, "A1 ", -1},  // so does a stray space
        {0, "Code", 0},  // the header row takes part
        {1, "Type", 0},
        {0, "", 4},      // an empty text finds the first empty cell
        {1, "", 5},      // a line without that field has an empty cell
        {1, "A1", -1},   // a type only in column 0 is not found
        {1, "BC847", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindRow(g, c.column, c.text), c.want) << "column " << c.column << " '" << c.text << "'";
    EXPECT_EQ(FindRow(Grid{}, 0, ""), -1);
}

TEST(Lookup, SearchUrl) {
    struct Case { std::string templ, type; WebSearch result; std::string url; };
    const Case cases[] = {
        {"", "BC847", WebSearch::NoTemplate, ""},
        {"https://s/?q=%find%", "BC847", WebSearch::NoPlaceholder, ""},
        {"https://s/?q=%Find%", "BC847", WebSearch::Open, "https://s/?q=BC847"},
        {"%Find%/%Find%", "BC 847", WebSearch::Open, "BC 847/BC 847"},
        {"q=%Find%&x", "", WebSearch::Open, "q=&x"},
        {"q=%Find%", "%Find%", WebSearch::Open, "q=%Find%"},  // the inserted text is not scanned again
        {"%%Find%Find%", "%", WebSearch::Open, "%%Find%"},
        {"%Find%", test::Cp("Тип"), WebSearch::Open, test::Cp("Тип")},
    };
    for (const Case& c : cases) {
        std::string url;
        EXPECT_EQ(BuildSearchUrl(c.templ, c.type, url), c.result) << c.templ;
        EXPECT_EQ(url, c.url) << c.templ;
    }
}

TEST(Lookup, DatasheetPathIsSharedByAllBases) {
    test::TempDir dir;
    SetDataFolder(dir.path());
    ResetSettings();
    Settings().DefaultBase = "Base2";
    EXPECT_EQ(DatasheetPath("BC847"), dir.path() + "PDF\\BC847.pdf");
    Settings().PDF = "Docs\\Pdf";
    EXPECT_EQ(DatasheetPath(""), dir.path() + "Docs\\Pdf\\.pdf");
    ResetSettings();
}

}  // namespace
}  // namespace kx
