#include "lookup/lookup.h"

#include "config/settings.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/files.h"

#include <QUrl>

#include <algorithm>
#include <vector>

namespace kx {

int FindRow(const CellSource& cells, int column, std::string_view text) {
    const int rows = cells.RowCount();
    if (const BaseTable* table = cells.Lines(); table && column >= 0 && rows >= 0) {
        const size_t stored = std::min(table->LineCount(), static_cast<size_t>(rows));
        const IndexedBase* indexed = cells.Indexed();
        long long found = indexed && &indexed->Table() == table
                              ? indexed->FirstLine(column, text)
                              : table->FindLine(static_cast<size_t>(column), text, stored);
        if (found >= static_cast<long long>(stored)) found = -1;
        if (found >= 0) return static_cast<int>(found);
        return text.empty() && static_cast<size_t>(rows) > stored ? static_cast<int>(stored) : -1;
    }
    for (int row = 0; row < rows; ++row)
        if (cells.Cell(column, row) == text) return row;
    return -1;
}

int FindNextRow(const CellSource& cells, int column, std::string_view text, int from,
                bool forward) {
    const int rows = cells.RowCount();
    if (rows <= 0) return -1;
    from = std::clamp(from, 0, rows - 1);
    const BaseTable* table = cells.Lines();
    const IndexedBase* indexed = cells.Indexed();
    // Through the index: the rows of equal cells in order, the next one found by bisection.
    // An empty text also matches rows past the file's lines, which the index does not hold.
    if (indexed && &indexed->Table() == table && indexed->Index() && !text.empty() && column >= 0) {
        std::vector<LineMatch> found;
        indexed->Find(column, text, false, found);
        std::vector<int> hits;
        for (const LineMatch& m : found)
            if (m.line < static_cast<uint32_t>(rows)) hits.push_back(static_cast<int>(m.line));
        if (hits.empty()) return -1;
        if (forward) {
            const auto it = std::upper_bound(hits.begin(), hits.end(), from);
            return it != hits.end() ? *it : hits.front();
        }
        const auto it = std::lower_bound(hits.begin(), hits.end(), from);
        return it != hits.begin() ? *(it - 1) : hits.back();
    }
    for (int step = 1; step <= rows; ++step) {
        const int row = ((forward ? from + step : from - step) % rows + rows) % rows;
        if (cells.Cell(column, row) == text) return row;
    }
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
