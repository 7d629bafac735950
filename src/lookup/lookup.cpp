#include "lookup/lookup.h"

#include "config/settings.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/files.h"

#include <QUrl>

#include <algorithm>

namespace kx {

int FindRow(const CellSource& cells, int column, std::string_view text) {
    const int rows = cells.RowCount();
    if (const BaseTable* table = cells.Lines(); table && column >= 0 && rows >= 0) {
        const size_t stored = std::min(table->LineCount(), static_cast<size_t>(rows));
        const long long found = table->FindLine(static_cast<size_t>(column), text, stored);
        if (found >= 0) return static_cast<int>(found);
        return text.empty() && static_cast<size_t>(rows) > stored ? static_cast<int>(stored) : -1;
    }
    for (int row = 0; row < rows; ++row)
        if (cells.Cell(column, row) == text) return row;
    return -1;
}

std::string DatasheetPath(std::string_view type) {
    std::string path = DataFolder() + Settings().PDF + "\\";
    path.append(type);
    path += ".pdf";
    return path;
}

WebSearch BuildSearchUrl(const std::string& templ, std::string_view type, std::string& url) {
    static constexpr std::string_view kPlaceholder = "%Find%";
    if (templ.empty()) return WebSearch::NoTemplate;
    size_t at = templ.find(kPlaceholder);
    if (at == std::string::npos) return WebSearch::NoPlaceholder;
    const std::string term = SearchTerm(type);
    std::string out;
    size_t from = 0;
    // Scanning goes on in the template, never in the inserted type.
    for (; at != std::string::npos; at = templ.find(kPlaceholder, from)) {
        out.append(templ, from, at - from);
        out.append(term);
        from = at + kPlaceholder.size();
    }
    out.append(templ, from, std::string::npos);
    url = WebAddress(std::move(out));
    return WebSearch::Open;
}

std::string SearchTerm(std::string_view type) {
    const QByteArray encoded = QUrl::toPercentEncoding(ToUnicode(type));
    return std::string(encoded.constData(), static_cast<size_t>(encoded.size()));
}

}  // namespace kx
