// The table: a string grid painted by hand over a scroll area, with whole-row selection,
// a fixed header row, column sizing in the header and a row-selected event (OnClick).
// Cells come from a shared BaseTable (row r shows line r); only the visible cells are
// converted and drawn, so the paint cost does not grow with the row count.
#pragma once
#include <QAbstractScrollArea>
#include <QFont>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace kx {

class BaseTable;

class TStringGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);
    ~TStringGrid() override;

    int RowCount() const { return rowCount_; }
    // Never raises the row-selected event. A count under 1 becomes 1; the fixed row is
    // given up when it would leave no ordinary row.
    void SetRowCount(int n);
    int ColCount() const { return static_cast<int>(colWidths_.size()); }
    void SetColCount(int n);  // new columns get width 64; a count under 1 becomes 1
    int FixedRows() const { return fixedRows_; }
    // 0 or 1, and less than the row count; otherwise EInvalidGridOperation.
    void SetFixedRows(int n);
    int ColWidth(int col) const;           // EInvalidGridOperation out of range
    void SetColWidth(int col, int width);  // EInvalidGridOperation out of range
    int DefaultRowHeight() const { return 24; }
    int GridLineWidth() const { return 1; }

    int Row() const { return row_; }
    // Raises OnClick when the row changes. A row outside 0..RowCount()-1 raises
    // EInvalidGridOperation ("Grid index out of range"); the fixed row may be set from code.
    void SetRow(int row);
    // First and last row of the highlighted range (both ordinary rows, or the current row).
    int SelectionTop() const;
    int SelectionBottom() const;

    std::string_view Cell(int col, int row) const;  // empty beyond the stored cells
    void SetCells(std::shared_ptr<const BaseTable> cells);
    const BaseTable* Cells() const { return cells_.get(); }  // row r shows line r
    void ClearCells();                                       // every cell empty, counts unchanged

    // Exact width of a cell's text in the font the grid draws with.
    int TextWidth(std::string_view text) const;
    // A cell's bytes as characters, in the encoding of the base shown (1251 or UTF-8).
    QString ScreenCell(std::string_view bytes) const;
    // For each of the first cols columns, the largest TextWidth of its fields over every
    // line of the table, header included (0 when all are empty). Costs one pass over the
    // stored fields, shared with a second thread for long bases.
    std::vector<int> WidestTexts(const BaseTable& cells, int cols) const;

    int TopRow() const { return topRow_; }    // first visible scrolling row
    int LeftCol() const { return leftCol_; }  // first visible column
    int VisibleRowCount() const;              // scrolling rows that fit wholly

    // Geometry in viewport coordinates, for tests and the window.
    int ColumnLineX(int col) const;  // x of the grid line right of the column; -1 if not shown
    int RowTopY(int row) const;      // y of the row's top; -1 if not shown

    std::function<void()> OnClick;  // the row-selected event

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Advances;

    int ColumnAt(int x) const;  // -1 beyond the last column
    int RowAt(int y) const;     // -1 below the last row
    int SizingColumnAt(int x, int y) const;
    // Moves the current row as the keyboard or the wheel does; raises OnClick on a change.
    void MoveTo(int row, bool extend);
    void MakeRowVisible(int row);
    void SetTopRow(int top);
    int MaxTopRow() const;
    int MaxLeftCol() const;
    void UpdateScrollBar();
    void Raise();
    std::string_view VisiblePart(std::string_view text, int width) const;

    std::shared_ptr<const BaseTable> cells_;
    std::vector<int> colWidths_;
    int rowCount_ = 2;
    int fixedRows_ = 1;
    int row_ = 1;
    int anchor_ = 1;
    int topRow_ = 1;
    int leftCol_ = 0;
    int wheelRemainder_ = 0;
    bool syncingScrollBar_ = false;
    int sizingCol_ = -1;  // column being resized, or -1
    int sizingX_ = 0;     // where the line follows the mouse
    int sizingGrab_ = 0;  // pointer's distance from the line at the press
    mutable std::shared_ptr<Advances> advances_;
};

}  // namespace kx
