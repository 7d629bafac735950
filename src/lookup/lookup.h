// Search in the table and the targets of the datasheet and web search buttons.
#pragma once
#include <string>
#include <string_view>
#include "base/base_file.h"

namespace kx {

// Any grid of cells: cell(column, row) and the row count.
struct CellSource {
    virtual ~CellSource() = default;
    virtual int RowCount() const = 0;
    virtual std::string_view Cell(int col, int row) const = 0;
    // The base file behind the cells, when row r shows line r; lets the search run over the
    // index directly. Rows past its lines have empty cells.
    virtual const BaseTable* Lines() const { return nullptr; }
};

// The first row from row 0 whose cell in that column equals text byte for byte; -1 if none.
int FindRow(const CellSource& cells, int column, std::string_view text);

// DataFolder() + Settings().PDF + "\" + type + ".pdf"
std::string DatasheetPath(std::string_view type);

enum class WebSearch { Open, NoTemplate, NoPlaceholder };
// Empty template -> NoTemplate; no "%Find%" (exact case) -> NoPlaceholder; otherwise every
// "%Find%" replaced by the percent-encoded type (SearchTerm), left to right without
// rescanning, and the result, made a web address (WebAddress, platform/dialogs.h), in url. The rest
// of the template stays exactly as written.
WebSearch BuildSearchUrl(const std::string& templ, std::string_view type, std::string& url);

// The part type as it goes into a URL: its text as UTF-8, every byte but the unreserved
// ones (letters, digits, "-", ".", "_", "~") percent-encoded, so "#", "&", "+", "%", "?",
// "/" and spaces stay inside the search term. The type's bytes are code page 1251.
std::string SearchTerm(std::string_view type);

}  // namespace kx
