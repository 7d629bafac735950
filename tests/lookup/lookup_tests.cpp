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
        return static_cast<size_t>(col) < r.size() ? std::string_view(r[static_cast<size_t>(col)])
                                                   : std::string_view();
    }
};

TEST(Lookup, FindRowComparesBytesFromTheHeaderDown) {
    Grid g;
    g.rows = {{"Code", "Type"}, {"A1", "BC847"}, {"a1", "X"}, {"A1", "dup"}, {"", "E"}, {"Z9"}};
    struct Case {
        int column;
        std::string text;
        int want;
    };
    const Case cases[] = {
        {0, "A1", 1},                 // the first of two equal codes
        {0, "a1", 2},                 // letter case counts
        {0, "A1 ", -1},               // so does a stray space
        {0, "Code", 0},               // the header row takes part
        {1, "Type", 0},  {0, "", 4},  // an empty text finds the first empty cell
        {1, "", 5},                   // a line without that field has an empty cell
        {1, "A1", -1},                // a type only in column 0 is not found
        {1, "BC847", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindRow(g, c.column, c.text), c.want)
            << "column " << c.column << " '" << c.text << "'";
    EXPECT_EQ(FindRow(Grid{}, 0, ""), -1);
}

// The same search over a base file's index, as the window runs it.
struct IndexedGrid : CellSource {
    BaseTable table;
    int rows = 0;
    int RowCount() const override { return rows; }
    std::string_view Cell(int col, int row) const override {
        return table.Field(size_t(row), size_t(col));
    }
    const BaseTable* Lines() const override { return &table; }
};

TEST(Lookup, FindRowOverTheIndexAgreesWithCellByCell) {
    IndexedGrid g;
    g.table = BaseTable::Parse("Code;Type\r\nA1;BC847\r\na1;X\r\nA1;dup\r\n;E\r\nZ9\r\nQ;last;");
    struct Case {
        int rows;
        int column;
        std::string text;
        int want;
    };
    const Case cases[] = {
        {7, 0, "A1", 1},   {7, 0, "a1", 2},    {7, 0, "A1 ", -1}, {7, 0, "Code", 0},
        {7, 1, "Type", 0}, {7, 0, "", 4},      {7, 1, "", 5},     {7, 1, "A1", -1},
        {7, 1, "last", 6}, {7, 1, "las", -1},  {7, 2, "", 0},  // no line has a third field
        {3, 0, "Z9", -1},  // rows past the row count are not searched
        {9, 0, "", 4},     {9, 0, "none", -1},
    };
    for (const Case& c : cases) {
        g.rows = c.rows;
        EXPECT_EQ(FindRow(g, c.column, c.text), c.want)
            << c.rows << " rows, column " << c.column << " '" << c.text << "'";
    }
    IndexedGrid more;  // rows past the file's lines hold empty cells
    more.table = BaseTable::Parse("H;T\nA;B");
    more.rows = 4;
    EXPECT_EQ(FindRow(more, 1, ""), 2);
}

TEST(Lookup, SearchUrl) {
    struct Case {
        std::string templ, type;
        WebSearch result;
        std::string url;
    };
    const Case cases[] = {
        {"", "BC847", WebSearch::NoTemplate, ""},
        {"https://s/?q=%find%", "BC847", WebSearch::NoPlaceholder, ""},
        {"https://s/?q=%Find%", "BC847", WebSearch::Open, "https://s/?q=BC847"},
        {"https://s/%Find%/%Find%", "BC 847", WebSearch::Open, "https://s/BC%20847/BC%20847"},
        {"https://s/?q=%Find%&x", "", WebSearch::Open, "https://s/?q=&x"},
        // the inserted text is not scanned again
        {"https://s/?q=%Find%", "%Find%", WebSearch::Open, "https://s/?q=%25Find%25"},
        {"https://s/%%Find%Find%", "%", WebSearch::Open, "https://s/%%25Find%"},
        // every character that means something in a URL stays inside the term
        {"https://s/?q=%Find%&n=1", "a#b&c+d%e?f/g h", WebSearch::Open,
         "https://s/?q=a%23b%26c%2Bd%25e%3Ff%2Fg%20h&n=1"},
        {"https://s/?q=%Find%", "BC-847_A.1~", WebSearch::Open, "https://s/?q=BC-847_A.1~"},
        // Cyrillic as UTF-8; the template's own bytes stay as written
        {test::Cp("https://s/поиск?q=%Find%"), test::Cp("Тип"), WebSearch::Open,
         test::Cp("https://s/поиск?q=") + "%D0%A2%D0%B8%D0%BF"},
        // no scheme: a web address
        {"www.example.com/s?q=%Find%", "BC847", WebSearch::Open,
         "http://www.example.com/s?q=BC847"},
        {"localhost:8080/?q=%Find%", "X", WebSearch::Open, "http://localhost:8080/?q=X"},
        {"%Find%", "BC847", WebSearch::Open, "http://BC847"},
        // a scheme of any kind is kept
        {"HTTPS://S/%Find%", "X", WebSearch::Open, "HTTPS://S/X"},
        {"mailto:parts@example.com?subject=%Find%", "X", WebSearch::Open,
         "mailto:parts@example.com?subject=X"},
    };
    for (const Case& c : cases) {
        std::string url;
        EXPECT_EQ(BuildSearchUrl(c.templ, c.type, url), c.result) << c.templ << " / " << c.type;
        EXPECT_EQ(url, c.url) << c.templ << " / " << c.type;
    }
}

TEST(Lookup, SearchTemplateNamingALocalFileStaysAPath) {
    test::TempDir dir;
    dir.Write("pages/BC847.html", "<html>");
    std::string url;
    ASSERT_EQ(BuildSearchUrl(dir.path() + "pages/%Find%.html", "BC847", url), WebSearch::Open);
    EXPECT_EQ(url, dir.path() + "pages/BC847.html");
    ASSERT_EQ(BuildSearchUrl(dir.path() + "pages/%Find%.html", "BC857", url), WebSearch::Open);
    EXPECT_EQ(url, "http://" + dir.path() + "pages/BC857.html") << "no such file";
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
