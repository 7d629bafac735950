// The matches window's list: a table view over MatchesModel whose columns are as wide as
// what they show. The view lays out and paints only the rows in sight (one row height for
// all); the widths come from every row without laying out each cell: a cheap upper bound
// of each text's width (the characters' advances) leaves only the few texts that may be
// the widest to be measured as the view's delegate measures them, and a measured width is
// kept for the next keystroke, so a text is measured once. A scroll bar in a state it was
// drawn in before is copied from that drawing.
#pragma once
#include "matches_window.h"

#include <QHash>
#include <QTableView>

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kx {

class MatchesList : public QTableView {
    Q_OBJECT
public:
    MatchesList(MatchesModel* model, QWidget* parent);

    // Every column as wide as its widest text over every row, or as its caption, as
    // resizeColumnsToContents() sizes it when it looks at every row.
    void FitColumns();

    // What a cell costs to size: the bound that stands for its width until it may be the
    // widest, and the width the delegate gives it (measured once per text and font).
    int UpperBound(int row, MatchesModel::Column column);
    int Measured(int row, MatchesModel::Column column);
    // How many texts were measured (not taken from the store) so far.
    int Measurements() const { return measurements_; }

    // Whether a scroll bar drawn before in the same state is copied from that drawing (on by
    // default), and how many were so far.
    static void KeepDrawnBars(bool keep);
    static int BarsCopied();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view bytes) const {
            return std::hash<std::string_view>{}(bytes);
        }
    };
    // The widths of one font: each character's advance, and each text measured, by its
    // text or, for a field of a code page 1251 base, by its bytes (no conversion to look).
    struct FontWidths {
        QFont font;
        std::vector<float> advances;  // by UTF-16 unit; < 0 not yet asked
        std::array<float, 256> cp1251{};
        QHash<QString, int> measured;
        std::unordered_map<std::string, int, BytesHash, std::equal_to<>> measuredCp1251;
        float Advance(char16_t unit);
    };
    // A cell's width if it was measured before, else its bound (`known` says which).
    int KnownOrBound(int row, MatchesModel::Column column, bool& known);
    int Measure(int row, MatchesModel::Column column);
    // The cell's bytes when it is a field of a code page 1251 base.
    bool Cp1251Field(int row, MatchesModel::Column column, std::string_view& bytes) const;
    // The cell of a column other than a base's shows the same text as the one above it.
    bool SameAsAbove(int row, MatchesModel::Column column) const;
    FontWidths& Widths(bool italic) { return widths_[italic ? 1 : 0]; }
    void Prepare();
    int Bound(FontWidths& widths, const QString& text) const;
    int Bound(const FontWidths& widths, std::string_view cp1251) const;

    MatchesModel* model_;
    QStyleOptionViewItem option_;
    bool prepared_ = false;
    int padding_ = 0;  // the delegate's margins round a text
    FontWidths widths_[2];
    int measurements_ = 0;
    // Each column's (bound, row) of the texts that may be the widest.
    std::array<std::vector<std::pair<int, int>>, MatchesModel::ColumnCount> candidates_;
    // The texts of a column whose widths were taken, by their bound.
    struct Met {
        int bound;
        bool italic;
        std::string_view bytes;
    };
    std::vector<Met> resolved_;
    std::vector<bool> reasonsMet_;  // by Match::sameReason
    static constexpr std::ptrdiff_t kMetLooked = 8;
};

}  // namespace kx
