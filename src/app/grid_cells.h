// The window's table as the search sees it: cell(column, row) of the string grid, with the
// base file behind it, and that file's index once it is built, so that the search can run
// over them.
#pragma once
#include "lookup/lookup.h"
#include "widgets/string_grid.h"

namespace kx {

class GridCells : public CellSource {
public:
    explicit GridCells(const TStringGrid& grid, const IndexedBase* indexed = nullptr)
        : grid_(grid), indexed_(indexed) {}
    int RowCount() const override { return grid_.RowCount(); }
    std::string_view Cell(int col, int row) const override { return grid_.Cell(col, row); }
    const BaseTable* Lines() const override { return grid_.Cells(); }
    const IndexedBase* Indexed() const override { return indexed_; }

private:
    const TStringGrid& grid_;
    const IndexedBase* indexed_;
};

}  // namespace kx
