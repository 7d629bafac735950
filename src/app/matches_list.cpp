#include "matches_list.h"

#include "base/base_file.h"
#include "platform/cp1251.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>
#include <utility>

namespace kx {

namespace {

// Measured widths kept at most; past that the store starts again.
constexpr qsizetype kMeasuredKept = 100000;

// Shaping may set two characters further apart than their advances (kerning) and rounds
// each glyph's position: the bound allows for that per character and once.
constexpr float kSlackPerCharacter = 0.5f;
constexpr float kSlack = 2.0f;

}  // namespace

MatchesList::MatchesList(MatchesModel* model, QWidget* parent) : QTableView(parent), model_(model) {
    setModel(model);
}

float MatchesList::FontWidths::Advance(char16_t unit) {
    float& a = advances[unit];
    if (a < 0) a = static_cast<float>(QFontMetricsF(font).horizontalAdvance(QChar(unit)));
    return a;
}

void MatchesList::Prepare() {
    initViewItemOption(&option_);
    if (prepared_ && widths_[0].font == option_.font) return;
    QFont italic = option_.font;
    italic.setItalic(true);
    for (int i = 0; i < 2; ++i) {
        FontWidths& w = widths_[i];
        w.font = i == 0 ? option_.font : italic;
        w.advances.assign(0x10000, -1.0f);
        w.measured.clear();
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const QString text = ToUnicode(std::string_view(&c, 1));
            // Control characters (a tab goes to the next stop) are measured, never bounded.
            w.cp1251[static_cast<size_t>(byte)] =
                byte < 0x20 ? 1e9f : w.Advance(text.at(0).unicode());
        }
    }
    // The margins the style puts round an item's text.
    padding_ = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    prepared_ = true;
}

MatchesList::FontWidths& MatchesList::Widths(bool italic) { return widths_[italic ? 1 : 0]; }

int MatchesList::Bound(FontWidths& widths, const QString& text) const {
    float sum = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // Control characters and characters beyond the first plane are measured.
        if (u < 0x20 || ch.isSurrogate()) return INT_MAX;
        sum += widths.Advance(u);
    }
    return static_cast<int>(
               std::ceil(sum + kSlack + kSlackPerCharacter * static_cast<float>(text.size()))) +
           padding_;
}

int MatchesList::Bound(FontWidths& widths, int row, MatchesModel::Column column) {
    const Match& m = model_->Row(row);
    const int baseColumn = MatchesModel::BaseColumn(column);
    if (m.kind == MatchKind::Computed || baseColumn < 0)
        return Bound(widths, model_->Text(row, column));
    const BaseTable& t = model_->BaseOf(m).base->Table();
    const std::string_view bytes = t.Field(m.line, static_cast<size_t>(baseColumn));
    if (t.Encoding() != BaseEncoding::Cp1251) return Bound(widths, model_->Text(row, column));
    float sum = 0;
    for (const unsigned char c : bytes) sum += widths.cp1251[c];
    if (sum >= 1e9f) return INT_MAX;
    return static_cast<int>(
               std::ceil(sum + kSlack + kSlackPerCharacter * static_cast<float>(bytes.size()))) +
           padding_;
}

int MatchesList::UpperBound(int row, MatchesModel::Column column) {
    Prepare();
    return Bound(Widths(model_->Italic(row)), row, column);
}

int MatchesList::Measured(int row, MatchesModel::Column column) {
    Prepare();
    FontWidths& widths = Widths(model_->Italic(row));
    const QString text = model_->Text(row, column);
    if (const auto it = widths.measured.constFind(text); it != widths.measured.cend()) return *it;
    if (widths.measured.size() >= kMeasuredKept) widths.measured.clear();
    const QModelIndex index = model_->index(row, column);
    const int width = itemDelegateForIndex(index)->sizeHint(option_, index).width();
    widths.measured.insert(text, width);
    ++measurements_;
    return width;
}

void MatchesList::FitColumns() {
    Prepare();
    const int rows = model_->rowCount();
    std::vector<std::pair<int, int>> bounds;  // (bound, row), the widest first
    bounds.reserve(static_cast<size_t>(rows));
    for (int c = 0; c < MatchesModel::ColumnCount; ++c) {
        const auto column = static_cast<MatchesModel::Column>(c);
        bounds.clear();
        for (int r = 0; r < rows; ++r)
            bounds.emplace_back(Bound(Widths(model_->Italic(r)), r, column), r);
        std::sort(bounds.begin(), bounds.end(), std::greater<>());
        // A text no wider than its bound cannot be wider than one measured that fills it.
        int widest = 0;
        for (const auto& [bound, row] : bounds) {
            if (bound <= widest) break;
            widest = std::max(widest, Measured(row, column));
        }
        // As the view's own sizing: the grid line, the caption, the header's limits.
        QHeaderView* header = horizontalHeader();
        if (showGrid()) ++widest;
        widest = std::clamp(std::max(widest, header->sectionSizeHint(c)),
                            header->minimumSectionSize(), header->maximumSectionSize());
        header->resizeSection(c, widest);
    }
}

void MatchesList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        prepared_ = false;
    QTableView::changeEvent(event);
}

}  // namespace kx
