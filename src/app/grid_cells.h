// The window's table as the search sees it: cell(column, row) of the string grid, with the
// base file behind it so that the search can run over the file's index.
#pragma once
#include "lookup/lookup.h"
#include "widgets/string_grid.h"

namespace kx {

class GridCells : public CellSource {
public:
    explicit GridCells(const TStringGrid& grid) : grid_(grid) {}
    int RowCount() const override { return grid_.RowCount(); }
    std::string_view Cell(int col, int row) const override { return grid_.Cell(col, row); }
    const BaseTable* Lines() const override { return grid_.Cells(); }

private:
    const TStringGrid& grid_;
};

}  // namespace kx
